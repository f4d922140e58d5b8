#!/usr/bin/python3
# An SMTP server of the tests' own on loopback (aiosmtpd; run with /usr/bin/python3), in the foreground:
#   smtpsink.py DIR CERT KEY PORT_STARTTLS PORT_SMTPS USER PASS
# PORT_STARTTLS is plain SMTP offering STARTTLS (AUTH allowed before TLS too), PORT_SMTPS is TLS from the
# first byte; both ask for AUTH PLAIN or LOGIN with USER and PASS only when a client offers it. Every accepted
# message is written to DIR/N.eml (N from 0) and its envelope appended to DIR/envelopes.jsonl as one JSON line.
import asyncio, json, os, signal, ssl, sys
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

folder, cert, key, p_plain, p_tls, user, pw = sys.argv[1:8]


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        path = os.path.join(folder, f"{self.count}.eml")
        with open(path, "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(os.path.join(folder, "envelopes.jsonl"), "a") as f:
            f.write(json.dumps({"file": path, "from": envelope.mail_from, "to": envelope.rcpt_tos,
                                "auth": bool(session.authenticated), "tls": server.transport.get_extra_info("ssl_object") is not None}) + "\n")
        self.count += 1
        return "250 Message accepted for delivery"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == user and auth_data.password.decode() == pw
    return AuthResult(success=ok, handled=False)


ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
ctx.load_cert_chain(cert, key)
handler = Handler()
# The controllers' start waits up to 5 s by default for the server's thread and a first connection: too little on
# a machine loaded to twice its cores. They return as soon as the server answers.
common = dict(authenticator=authenticator, auth_require_tls=False, ready_timeout=120)
plain = Controller(handler, hostname="127.0.0.1", port=int(p_plain), tls_context=ctx, require_starttls=False, **common)
implicit = Controller(handler, hostname="127.0.0.1", port=int(p_tls), server_kwargs={"tls_context": None},
                      ssl_context=ctx, **common)
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
plain.start()
implicit.start()
print("READY", flush=True)
signal.sigwait({signal.SIGTERM, signal.SIGINT})
plain.stop()
implicit.stop()
