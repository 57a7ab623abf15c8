#!/usr/bin/python3
"""An SMTP server for the feedback mail tests, on 127.0.0.1, made of Debian's
python3-aiosmtpd. It takes one login (AUTH LOGIN), optionally offers STARTTLS
with the given certificate (and then allows the login only under TLS), and
parses every mail it accepts: for each it writes <out>/msg-<n>.eml (the data
as received, dot-stuffing removed) and <out>/msg-<n>.json (the commands of
the connection, the decoded subject and addresses, the HTML text and the
attachments), then prints "MESSAGE <json path>". It prints "PORT <n>" once
it listens, "COMMAND <line>" for each command line as it comes (aiosmtpd
leaves the credentials out), and runs until its standard input closes."""

import argparse
import asyncio
import base64
import email
import email.policy
import json
import logging
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Transcript(logging.Handler):
    """The command lines aiosmtpd logs as "peer >> line", by connection."""

    def __init__(self):
        super().__init__(logging.INFO)
        self.lines = {}

    def emit(self, record):
        if record.msg == "%r >> %r" and len(record.args) == 2:
            peer, line = record.args
            if isinstance(line, bytes):
                text = line.decode("utf-8", "replace")
                self.lines.setdefault(repr(peer), []).append(text)
                print("COMMAND " + text, flush=True)


def parse(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    out = {
        "subject": str(msg["Subject"]),
        "from": str(msg["From"]),
        "to": str(msg["To"]),
        "contentType": msg.get_content_type(),
        "html": None,
        "htmlEncoding": None,
        "attachments": [],
        "defects": [str(d) for d in msg.defects],
    }
    for part in msg.walk():
        if part.is_multipart():
            continue
        if part.get_content_type() == "text/html":
            out["html"] = part.get_content()
            out["htmlEncoding"] = part.get("Content-Transfer-Encoding")
        else:
            data = part.get_payload(decode=True) or b""
            out["attachments"].append({
                "filename": part.get_filename(),
                "data": base64.b64encode(data).decode("ascii"),
            })
        out["defects"] += [str(d) for d in part.defects]
    return out


class Handler:
    def __init__(self, out_dir, transcript):
        self.out_dir = out_dir
        self.transcript = transcript
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.out_dir, "msg-%d" % self.count)
        raw = envelope.original_content
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        info = parse(raw)
        info["mailFrom"] = envelope.mail_from
        info["rcptTos"] = envelope.rcpt_tos
        auth = session.auth_data
        info["login"] = auth.login.decode() if isinstance(auth, LoginPassword) else None
        info["commands"] = list(self.transcript.lines.get(repr(session.peer), []))
        with open(base + ".json.part", "w") as f:
            json.dump(info, f)
        os.rename(base + ".json.part", base + ".json")
        print("MESSAGE " + base + ".json", flush=True)
        return "250 Message accepted"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    a = p.parse_args()

    transcript = Transcript()
    logging.getLogger("mail.log").addHandler(transcript)
    logging.getLogger("mail.log").setLevel(logging.INFO)
    errors = logging.StreamHandler(sys.stderr)
    errors.setLevel(logging.WARNING)
    logging.getLogger("mail.log").addHandler(errors)

    tls = None
    if a.cert:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(a.cert, a.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (mechanism == "LOGIN" and isinstance(auth_data, LoginPassword)
              and auth_data.login == a.user.encode() and auth_data.password == a.password.encode())
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    handler = Handler(a.out, transcript)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    def factory():
        return SMTP(handler, hostname="aiosmtpd.test", tls_context=tls, require_starttls=bool(tls),
                    auth_require_tls=bool(tls), auth_required=True, authenticator=authenticator,
                    loop=loop)

    server = loop.run_until_complete(loop.create_server(factory, host="127.0.0.1", port=0))
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)

    # Ends when the test closes our standard input (or dies).
    stop = loop.create_future()
    loop.add_reader(sys.stdin.fileno(), lambda: stop.done() or (not sys.stdin.buffer.read1(4096) and stop.set_result(None)))
    loop.run_until_complete(stop)
    server.close()
    loop.run_until_complete(server.wait_closed())


if __name__ == "__main__":
    main()
