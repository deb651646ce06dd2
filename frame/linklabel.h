#pragma once

#include <QColor>
#include <QLabel>
#include <QList>
#include <QPointer>

class ShellService;

// A label that looks and acts like a web link: dark blue with the
// pointing hand, red once the pointer has moved over it, and back to dark
// blue only when the pointer moves over one of the neighbours named for
// it. A click (press and release over the label) opens its target through
// the shell; the shell's answer is not looked at, and the label keeps the
// plain arrow afterwards.
class LinkLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkLabel)

public:
    static inline const QColor DarkBlue{0, 0, 192};
    static inline const QColor Red{255, 0, 0};

    LinkLabel(ShellService &shell, const QString &objectName, const QString &caption, const QString &target,
              const QString &toolTip, QWidget *parent = nullptr);

    QString target() const { return m_target; }
    void setTarget(const QString &target) { m_target = target; }
    bool isHot() const { return m_hot; }
    void setHot(bool hot);

    // While the pointer moves over this label, these turn dark blue again.
    void cools(const QList<LinkLabel *> &labels);
    // While the pointer moves over the zone's own surface (not over a
    // child that takes the movement itself), these turn dark blue again.
    static void coolOver(QWidget *zone, const QList<LinkLabel *> &labels);

Q_SIGNALS:
    void clicked();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void open();

    ShellService &m_shell;
    QString m_target;
    bool m_hot = false;
    bool m_pressed = false;
    QList<QPointer<LinkLabel>> m_cools;
};
