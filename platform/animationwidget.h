#pragma once

#include <QLabel>

class QMovie;

// The busy animations: a clip opened from a file, played and stopped. The
// tools name their clips with ".avi" (fndfle.avi, filecopy.avi); the files
// in Resources are GIFs of the same name, and a name ending in ".avi"
// finds the ".gif" beside it.
class AnimationWidget final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AnimationWidget)

public:
    explicit AnimationWidget(QWidget *parent = nullptr);

    // False when the clip cannot be read; the widget then stays blank.
    bool Open(const QString &path);
    void Play();
    void Stop();
    void Close();
    bool isPlaying() const;

private:
    QMovie *m_movie = nullptr;
};
