/*
 * Plays a clip in a label through a QMovie that it creates and deletes itself. Open() drops the
 * earlier clip first, then shows the first frame without starting; Play() and Stop() do nothing
 * while no clip is open.
 */
#include "platform/animationwidget.h"

#include <QFileInfo>
#include <QMovie>

AnimationWidget::AnimationWidget(QWidget *parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
}

bool AnimationWidget::Open(const QString &path)
{
    Close();
    QString file = path;
    // An ".avi" path is swapped even when that file exists, but only if the ".gif" does too.
    if (!QFileInfo::exists(file) || file.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive)) {
        const QString gif = QFileInfo(path).path() + u'/' + QFileInfo(path).completeBaseName() + QStringLiteral(".gif");
        if (QFileInfo::exists(gif))
            file = gif;
    }
    auto *movie = new QMovie(file, QByteArray(), this);
    if (!movie->isValid()) {
        delete movie;
        return false;
    }
    m_movie = movie;
    setMovie(m_movie);
    m_movie->jumpToFrame(0);
    return true;
}

void AnimationWidget::Play()
{
    if (m_movie)
        m_movie->start();
}

void AnimationWidget::Stop()
{
    if (m_movie) {
        m_movie->stop();
        m_movie->jumpToFrame(0);
    }
}

void AnimationWidget::Close()
{
    if (!m_movie)
        return;
    m_movie->stop();
    // The label lets go of the movie before it is deleted.
    setMovie(nullptr);
    delete m_movie;
    m_movie = nullptr;
    clear();
}

bool AnimationWidget::isPlaying() const
{
    return m_movie && m_movie->state() == QMovie::Running;
}
