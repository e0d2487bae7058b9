#!/usr/bin/python3
"""Loopback SMTP sink for the mail client tests.

Listens on 127.0.0.1 on a port chosen by the system and writes that port to
<dir>/port once it accepts connections. Every received message is written to
<dir>/msg-NNNN.eml (as received) and <dir>/msg-NNNN.json (envelope, session and the
message as read by Python's e-mail parser). <dir>/stats.json holds the number of open
connections, the highest number seen at once and the number accepted in total.

Options:
  --dir DIR            output folder (must exist)
  --cert F --key F     certificate and key offered through STARTTLS
  --require-starttls   refuse mail commands before STARTTLS
  --user U --password P  accept only this login (AUTH is then required)
  --hold               answer DATA only once the file <dir>/release exists
  --silent             accept connections and never answer (not even the greeting)
"""
import argparse
import asyncio
import email
import email.policy
import json
import logging
import os
import ssl
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

STATS = {"current": 0, "peak": 0, "total": 0}


def write_atomic(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def write_stats(folder):
    write_atomic(os.path.join(folder, "stats.json"), json.dumps(STATS).encode())


class CountingSMTP(SMTP):
    """Counts TCP connections; STARTTLS calls connection_made a second time."""

    def __init__(self, *args, folder, **kwargs):
        super().__init__(*args, **kwargs)
        self._folder = folder
        self._counted = False
        self._lost = False

    def connection_made(self, transport):
        if not self._counted:
            self._counted = True
            STATS["current"] += 1
            STATS["total"] += 1
            STATS["peak"] = max(STATS["peak"], STATS["current"])
            write_stats(self._folder)
        super().connection_made(transport)

    def connection_lost(self, error):
        if self._counted and not self._lost:
            self._lost = True
            STATS["current"] -= 1
            write_stats(self._folder)
        super().connection_lost(error)


class SilentServer(asyncio.Protocol):
    """A mail server that hangs: takes the connection, reads and never answers."""

    def __init__(self, folder):
        self._folder = folder

    def connection_made(self, transport):
        STATS["current"] += 1
        STATS["total"] += 1
        STATS["peak"] = max(STATS["peak"], STATS["current"])
        write_stats(self._folder)

    def data_received(self, data):
        pass

    def connection_lost(self, error):
        STATS["current"] -= 1
        write_stats(self._folder)


class Handler:
    def __init__(self, folder, hold):
        self.folder = folder
        self.hold = hold
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        if self.hold:
            release = os.path.join(self.folder, "release")
            while not os.path.exists(release):
                await asyncio.sleep(0.05)
        self.count += 1
        base = os.path.join(self.folder, "msg-%04d" % self.count)
        raw = envelope.original_content or envelope.content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        parts = []
        for part in msg.walk():
            if part.is_multipart():
                continue
            parts.append({
                "content_type": part.get_content_type(),
                "charset": part.get_content_charset(),
                "transfer_encoding": part.get("Content-Transfer-Encoding"),
                "text": part.get_content(),
            })
        tls_version = None
        if session.ssl:
            ssl_object = session.ssl.get("ssl_object")
            tls_version = ssl_object.version() if ssl_object else None
        login = None
        if isinstance(session.auth_data, LoginPassword):
            login = session.auth_data.login.decode("utf-8", "replace")
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "login": login,
            "tls": session.ssl is not None,
            "tls_version": tls_version,
            "subject": str(msg["subject"]) if msg["subject"] is not None else None,
            "from": str(msg["from"]) if msg["from"] is not None else None,
            "sender": str(msg["sender"]) if msg["sender"] is not None else None,
            "to": str(msg["to"]) if msg["to"] is not None else None,
            "date": str(msg["date"]) if msg["date"] is not None else None,
            "message_id": msg["message-id"],
            "x_mailer": str(msg["x-mailer"]) if msg["x-mailer"] is not None else None,
            "mime_version": msg["mime-version"],
            "content_type": msg.get_content_type(),
            "defects": [type(d).__name__ for d in msg.defects],
            "parts": parts,
        }
        write_atomic(base + ".eml", raw)
        write_atomic(base + ".json", json.dumps(record).encode())
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--require-starttls", action="store_true")
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--hold", action="store_true")
    parser.add_argument("--silent", action="store_true")
    args = parser.parse_args()
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)

    tls_context = None
    if args.cert:
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(args.cert, args.key)

    authenticator = None
    if args.user is not None:
        def authenticator(server, session, envelope, mechanism, auth_data):
            ok = (isinstance(auth_data, LoginPassword)
                  and auth_data.login.decode() == args.user
                  and auth_data.password.decode() == args.password)
            if ok:
                return AuthResult(success=True, auth_data=auth_data)
            return AuthResult(success=False, handled=False)

    handler = Handler(args.dir, args.hold)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    def factory():
        return CountingSMTP(
            handler,
            folder=args.dir,
            hostname="sink.test",
            tls_context=tls_context,
            require_starttls=args.require_starttls,
            authenticator=authenticator,
            auth_required=args.user is not None,
            auth_require_tls=False,
            loop=loop)

    if args.silent:
        def factory():
            return SilentServer(args.dir)

    server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0))
    port = server.sockets[0].getsockname()[1]
    write_stats(args.dir)
    write_atomic(os.path.join(args.dir, "port"), str(port).encode())
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
