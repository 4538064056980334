#pragma once

#include <memory>

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace avrane::testing {

// A certificate for 127.0.0.1 and localhost, valid from 2000 to 2100, which signs itself:
// trusted by a client that takes it for its CA certificates (the update checker's option
// caCertificates names a file holding it for the update helper).
inline constexpr char testCertificatePem[] = R"(-----BEGIN CERTIFICATE-----
MIIBaDCCAQ6gAwIBAgICEAAwCgYIKoZIzj0EAwIwFDESMBAGA1UEAwwJMTI3LjAu
MC4xMCAXDTAwMDEwMTAwMDAwMFoYDzIxMDAwMTAxMDAwMDAwWjAUMRIwEAYDVQQD
DAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAAQU50Ej/HkvmdPQ
of5ZbcNFisudWwA+qj77af38YGA/GFOnNFP1tuXajMpaaKKBfTzGBYe+xvqv4Xp4
sFeMFvbOo04wTDAaBgNVHREEEzARhwR/AAABgglsb2NhbGhvc3QwDwYDVR0TAQH/
BAUwAwEB/zAdBgNVHQ4EFgQUGJHJegieWoZqzd8gjAdwwOOBlEkwCgYIKoZIzj0E
AwIDSAAwRQIgeOXQT963/wkmZLh1lsdEj0xv/NYhdzVEzQvnq/oyJmECIQD43p8P
l2AQox99ZQAP4BdWc1mwR71WdT2e4emIHv5Qrg==
-----END CERTIFICATE-----
)";
inline constexpr char testKeyPem[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgT4FELGIfI6RGcPDS
1Ctq5RhBloRoT9WvKp1OPviiYNGhRANCAAQU50Ej/HkvmdPQof5ZbcNFisudWwA+
qj77af38YGA/GFOnNFP1tuXajMpaaKKBfTzGBYe+xvqv4Xp4sFeMFvbO
-----END PRIVATE KEY-----
)";

// A scripted HTTP/1.1 server on 127.0.0.1, plain or over TLS with the test certificate: each
// path answers with the response set for it (404 when none), one request per connection.
class TestHttpServer : public QObject {
public:
    enum class Scheme { http, https };

    struct Response {
        int status = 200;
        QByteArray body;
        bool held = false;                 // unanswered until releaseHeld()
        qsizetype announcedLength = -1;    // announce more than the body, then hang up
        QByteArray location = {};          // a Location header, for redirects
        bool withoutLength = false;        // no Content-Length: the body ends when the connection does
    };

    explicit TestHttpServer(Scheme scheme = Scheme::http) : scheme_(scheme) {
        if (scheme == Scheme::https) {
            auto tls = std::make_unique<QSslServer>();
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(QSslCertificate(QByteArray(testCertificatePem)));
            configuration.setPrivateKey(QSslKey(QByteArray(testKeyPem), QSsl::Ec));
            tls->setSslConfiguration(configuration);
            server_ = std::move(tls);
        } else {
            server_ = std::make_unique<QTcpServer>();
        }
        if (!server_->listen(QHostAddress::LocalHost, 0)) qFatal("the test server cannot listen");
        // Once a TLS connection has shaken hands (at once for plain ones).
        connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                if (socket->bytesAvailable() > 0) read(socket);
            }
        });
    }

    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                        .arg(scheme_ == Scheme::https ? "https" : "http")
                        .arg(server_->serverPort())
                        .arg(path));
    }
    void respond(const QString& path, Response response) { responses_.insert(path, std::move(response)); }
    int requests(const QString& path) const { return requests_.value(path); }
    void releaseHeld() {
        for (const auto& [socket, response] : std::exchange(held_, {})) {
            if (socket) answer(socket, response);
        }
    }

private:
    void read(QTcpSocket* socket) {
        QByteArray& request = partial_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n")) return;
        const QString path = QString::fromLatin1(request.split(' ').value(1));  // GET /path HTTP/1.1
        partial_.remove(socket);
        ++requests_[path];
        const Response response = responses_.value(path, Response{404, "not here"});
        if (response.held) {
            held_.append({socket, response});
        } else {
            answer(socket, response);
        }
    }

    static void answer(QTcpSocket* socket, const Response& r) {
        const qsizetype length = r.announcedLength >= 0 ? r.announcedLength : r.body.size();
        const QByteArray announced = r.withoutLength ? QByteArray() : "Content-Length: " + QByteArray::number(length) + "\r\n";
        const QByteArray location = r.location.isEmpty() ? QByteArray() : "Location: " + r.location + "\r\n";
        socket->write("HTTP/1.1 " + QByteArray::number(r.status) + " Scripted\r\n" + announced + location +
                      "Connection: close\r\n\r\n" + r.body);
        socket->disconnectFromHost();
    }

    Scheme scheme_;
    std::unique_ptr<QTcpServer> server_;
    QHash<QString, Response> responses_;
    QHash<QString, int> requests_;
    QHash<QTcpSocket*, QByteArray> partial_;
    QList<QPair<QPointer<QTcpSocket>, Response>> held_;
};

}  // namespace avrane::testing
