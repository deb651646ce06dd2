#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

// One node of the result tree: a page or an image found on a page.
struct LinkNode
{
    QString key;   // "FILE:" + address for a page, the address for an image
    QString text;  // the value as the page wrote it
    QString image; // "htmlfile", "warning", "ok", "error", "img", "email"
    int parent = 0;
    QString reason; // why an "error" node failed
};

// The result tree as the link checker builds it, without widgets: nodes
// numbered from 1 in the order added, found by key through a hash, so a
// run's work grows with its links and not with their square. The tab
// mirrors it into its tree view through the signals.
class LinkTree final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkTree)

public:
    explicit LinkTree(QObject *parent = nullptr);

    void clear();
    // The new node's index, or 0 when a node has that key already.
    int add(int parent, const QString &key, const QString &text, const QString &image);
    // The index of the node with that key (compared exactly), or 0.
    int find(const QString &key) const { return m_index.value(key, 0); }
    int count() const { return int(m_nodes.size()); }
    const LinkNode &node(int index) const { return m_nodes.at(index - 1); }

    void setImage(int index, const QString &image);
    void setText(int index, const QString &text);
    void setReason(int index, const QString &reason);

    // One line per node: depth by indentation, image, key, text and reason;
    // what tests compare.
    QString dump() const;

Q_SIGNALS:
    void cleared();
    void nodeAdded(int index);
    void nodeChanged(int index);

private:
    QList<LinkNode> m_nodes;
    QHash<QString, int> m_index;
};
