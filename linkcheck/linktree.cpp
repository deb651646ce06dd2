/*
 * Keeps the nodes in a list in the order added, with a hash from key to number beside it; both
 * change together. Signals go out after the data has changed, so a receiver can read the node at
 * once.
 */
#include "linkcheck/linktree.h"

LinkTree::LinkTree(QObject *parent)
    : QObject(parent)
{
}

void LinkTree::clear()
{
    m_nodes.clear();
    m_index.clear();
    Q_EMIT cleared();
}

int LinkTree::add(int parent, const QString &key, const QString &text, const QString &image)
{
    if (m_index.contains(key))
        return 0;
    // The first node gets 1, which leaves 0 free to mean "not added" or "no parent".
    const int index = int(m_nodes.size()) + 1;
    m_index.insert(key, index);
    m_nodes.append({key, text, image, parent, {}});
    Q_EMIT nodeAdded(index);
    return index;
}

void LinkTree::setImage(int index, const QString &image)
{
    // The index must be from 1 to count(); the 0 of a failed add() or find() would reach before
    // the list.
    LinkNode &n = m_nodes[index - 1];
    if (n.image == image)
        return;
    n.image = image;
    Q_EMIT nodeChanged(index);
}

void LinkTree::setText(int index, const QString &text)
{
    m_nodes[index - 1].text = text;
    Q_EMIT nodeChanged(index);
}

void LinkTree::setReason(int index, const QString &reason)
{
    LinkNode &n = m_nodes[index - 1];
    if (n.reason == reason)
        return;
    n.reason = reason;
    Q_EMIT nodeChanged(index);
}

QString LinkTree::dump() const
{
    QList<int> depth(m_nodes.size(), 0);
    QString out;
    for (qsizetype i = 0; i < m_nodes.size(); ++i) {
        const LinkNode &n = m_nodes.at(i);
        // Relies on a parent standing before its children, so its depth is known already.
        if (n.parent > 0)
            depth[i] = depth[n.parent - 1] + 1;
        out += QString(depth[i] * 2, u' ') + n.image + u' ' + n.key + QStringLiteral(" | ") + n.text;
        if (!n.reason.isEmpty())
            out += QStringLiteral(" | ") + n.reason;
        out += u'\n';
    }
    return out;
}
