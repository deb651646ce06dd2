#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A whois server on 127.0.0.1 for one test: it reads the query line,
// answers with the text it was given, in small pieces so that lines arrive
// split, and closes. Silent, it takes the connection and says nothing.
class TestWhoisServer final
{
public:
    enum class Mode { Answer, Silent, Flood };

    explicit TestWhoisServer(QByteArray answer = {}, Mode mode = Mode::Answer)
        : m_answer(std::move(answer))
        , m_mode(mode)
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }

    quint16 port() const { return m_server.serverPort(); }
    QList<QByteArray> queries() const { return m_queries; }
    int connections() const { return m_connections; }
    qint64 sent() const { return m_sent; }

    // A port on which nothing listens.
    static quint16 closedPort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        return server.serverPort();
    }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            auto *query = new QByteArray;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, query] {
                delete query;
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, query] {
                *query += socket->readAll();
                if (!query->contains("\r\n") || m_mode == Mode::Silent)
                    return;
                m_queries.append(*query);
                query->clear();
                respond(socket);
            });
        }
    }

    void respond(QTcpSocket *socket)
    {
        if (m_mode == Mode::Flood) {
            // Two megabytes of lines, more than a client should take.
            QByteArray flood;
            const QByteArray line = QByteArray(1023, 'x') + '\n';
            for (int i = 0; i < 2048; ++i)
                flood += line;
            socket->write(flood);
            m_sent += flood.size();
            socket->disconnectFromHost();
            return;
        }
        for (qsizetype at = 0; at < m_answer.size(); at += 7) {
            socket->write(m_answer.mid(at, 7));
            socket->flush();
        }
        m_sent += m_answer.size();
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_answer;
    Mode m_mode;
    QList<QByteArray> m_queries;
    int m_connections = 0;
    qint64 m_sent = 0;
};
