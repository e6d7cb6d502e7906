#!/usr/bin/env python3
"""Large requests against a running copy's HTTPS server, to see what one peer can make it hold.

  peer_bounds.py register HOST PORT --sources A,B,... --alias-chars N
      From every source address one `register` whose alias is N characters long, a few at a
      time. Prints the answers' statuses as one JSON line.

  peer_bounds.py message HOST PORT --bytes N [--hold S]
      One transfer request offering a text message of N bytes (one file of type text with the
      whole text as its preview). The answer waits for the user; the connection is held S
      seconds (default 5) and then closed. Prints the status, or null when none came.

  peer_bounds.py files HOST PORT --count N [--hold S]
      One transfer request offering N small files. Prints the status and the body's size.

Uses only the standard library. The server's certificate is self-signed: it is not checked.
"""

import argparse
import concurrent.futures
import json
import socket
import ssl
import time
import uuid


def client_context():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


def post(host, port, path, body, source=None, hold=30.0):
    """Sends one POST and returns the answer's status (None when none came within hold)."""
    raw = socket.create_connection((host, port), timeout=60,
                                   source_address=(source, 0) if source else None)
    with client_context().wrap_socket(raw) as tls:
        head = (f"POST {path} HTTP/1.1\r\nHost: {host}:{port}\r\n"
                f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\n\r\n")
        tls.sendall(head.encode() + body)
        tls.settimeout(hold)
        answer = b""
        try:
            while b"\r\n" not in answer:
                piece = tls.recv(65536)
                if not piece:
                    break
                answer += piece
        except (socket.timeout, OSError):
            pass
        if not answer.startswith(b"HTTP/1.1 "):
            return None
        return int(answer.split(b" ", 2)[1])


def sender_info(alias="Prober"):
    return {"alias": alias, "version": "2.1", "deviceModel": "Linux", "deviceType": "desktop",
            "fingerprint": "F" * 64, "port": 47258, "protocol": "https", "download": False}


def register(args):
    alias = "A" * args.alias_chars
    sources = [s for s in args.sources.split(",") if s]

    def one(source):
        body = dict(sender_info(alias))
        body["fingerprint"] = uuid.uuid4().hex.upper() * 2
        return post(args.host, args.port, "/api/skiffra/v2/register",
                    json.dumps(body).encode(), source=source)

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        statuses = list(pool.map(one, sources))
    counts = {}
    for status in statuses:
        counts[str(status)] = counts.get(str(status), 0) + 1
    print(json.dumps({"sent": len(sources), "statuses": counts}))


def message(args):
    text = ("The quick brown fox jumps over the lazy dog. " * (args.bytes // 45 + 1))[:args.bytes]
    file_id = str(uuid.uuid4())
    body = {"info": sender_info(), "files": {file_id: {
        "id": file_id, "fileName": file_id + ".txt", "size": len(text.encode()),
        "fileType": "text/plain", "hash": None, "preview": text, "metadata": None}}}
    encoded = json.dumps(body).encode()
    began = time.monotonic()
    status = post(args.host, args.port, "/api/skiffra/v2/prepare-upload", encoded,
                  hold=args.hold)
    print(json.dumps({"body_bytes": len(encoded), "status": status,
                      "seconds": round(time.monotonic() - began, 2)}))


def files(args):
    offered = {}
    for i in range(args.count):
        file_id = f"{i:08x}"
        offered[file_id] = {"id": file_id, "fileName": f"photo-{i:07d}.jpg", "size": 123456,
                            "fileType": "image/jpeg"}
    encoded = json.dumps({"info": sender_info(), "files": offered},
                         separators=(",", ":")).encode()
    began = time.monotonic()
    status = post(args.host, args.port, "/api/skiffra/v2/prepare-upload", encoded,
                  hold=args.hold)
    print(json.dumps({"body_bytes": len(encoded), "status": status,
                      "seconds": round(time.monotonic() - began, 2)}))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    for name in ("register", "message", "files"):
        command = commands.add_parser(name)
        command.add_argument("host")
        command.add_argument("port", type=int)
        command.add_argument("--hold", type=float, default=5.0)
    commands.choices["register"].add_argument("--sources", required=True)
    commands.choices["register"].add_argument("--alias-chars", type=int, default=15_000_000)
    commands.choices["message"].add_argument("--bytes", type=int, default=15_000_000)
    commands.choices["files"].add_argument("--count", type=int, default=100_000)
    args = parser.parse_args()
    {"register": register, "message": message, "files": files}[args.command](args)


if __name__ == "__main__":
    main()
