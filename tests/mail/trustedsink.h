#pragma once
// The SMTP server of the test's own, serving the certificate of a test CA made for it; the process's mail
// connections trust that CA from start() on.

#include "smtpsinkpeer.h"
#include "testca.h"

#include <QTemporaryDir>

class TrustedSmtpSink : public SmtpSinkPeer {
public:
    // Empty, or what kept the CA or the server from starting.
    QString start() {
        if (!m_ca.ok())
            return m_ca.error();
        if (!SmtpSinkPeer::start(m_ca.certFile(), m_ca.keyFile()))
            return error();
        TestCa::trust(m_ca.caFile());
        return {};
    }
    const TestCa &ca() const { return m_ca; }

private:
    QTemporaryDir m_caDir;
    TestCa m_ca{m_caDir.filePath(QStringLiteral("ca"))};
};
