#include "platform/ftpcontrol.h"

class FtpControl::Session
{
};

FtpControl::FtpControl(QObject *parent)
    : QObject(parent)
{
}

FtpControl::~FtpControl() = default;

FtpError FtpControl::Login(const QString &host, const QString &, const QString &)
{
    m_remoteHost = host;
    return {ErrNotConnected, QStringLiteral("The FTP client is not built yet.")};
}

FtpError FtpControl::Logoff()
{
    return {};
}

void FtpControl::Abort()
{
}

FtpError FtpControl::setCurrentDirectory(const QString &)
{
    return {ErrNotConnected, QStringLiteral("Not connected.")};
}

FtpError FtpControl::ChangeToParent()
{
    return {ErrNotConnected, QStringLiteral("Not connected.")};
}

FtpError FtpControl::List()
{
    return {ErrNotConnected, QStringLiteral("Not connected.")};
}

FtpError FtpControl::Retrieve(const QString &, const QString &)
{
    return {ErrNotConnected, QStringLiteral("Not connected.")};
}

FtpError FtpControl::Store(const QString &, const QString &)
{
    return {ErrNotConnected, QStringLiteral("Not connected.")};
}

FtpError FtpControl::MakeDirectory(const QString &)
{
    return {ErrNotConnected, QStringLiteral("Not connected.")};
}

FtpError FtpControl::RemoveDirectory(const QString &)
{
    return {ErrNotConnected, QStringLiteral("Not connected.")};
}

FtpError FtpControl::DeleteFile(const QString &)
{
    return {ErrNotConnected, QStringLiteral("Not connected.")};
}

FtpError FtpControl::Rename(const QString &, const QString &)
{
    return {ErrNotConnected, QStringLiteral("Not connected.")};
}
