#!/usr/bin/python3
"""An SMTP sink for tests: listens on 127.0.0.1 on a free port, prints
"PORT <n>" once it accepts connections, and writes every accepted message
to OUTDIR as <n>.eml (the raw data) and <n>.env (MAIL FROM and RCPT TO
lines). A recipient whose local part is "reject" is refused with 550, so a
test can see a server's refusal. Ends when stdin closes or on a signal."""

import asyncio
import os
import sys

from aiosmtpd.smtp import SMTP


class Sink:
    def __init__(self, outdir):
        self.outdir = outdir
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.split("@")[0].lower() == "reject":
            return "550 5.1.1 No such mailbox here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.outdir, str(self.count))
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".env", "w", encoding="utf-8") as f:
            f.write("MAIL FROM " + envelope.mail_from + "\n")
            for rcpt in envelope.rcpt_tos:
                f.write("RCPT TO " + rcpt + "\n")
        os.replace(base + ".eml.part", base + ".eml")
        return "250 Message accepted"


async def main(outdir):
    loop = asyncio.get_running_loop()
    handler = Sink(outdir)
    server = await loop.create_server(
        lambda: SMTP(handler, enable_SMTPUTF8=True, decode_data=False, hostname="sink.test"),
        host="127.0.0.1", port=0)
    port = server.sockets[0].getsockname()[1]
    print("PORT", port, flush=True)
    stop = asyncio.Event()
    loop.add_reader(sys.stdin.fileno(), lambda: stop.set() if not sys.stdin.buffer.read1(4096) else None)
    await stop.wait()
    server.close()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1]))
