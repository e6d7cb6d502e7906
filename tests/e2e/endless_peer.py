#!/usr/bin/env python3
"""A hostile device for the discovery test: it announces itself by multicast over HTTP, then
answers every request (the register answer to its announcement, the scan's info probe) with a
chunked body that never ends. Whenever a connection comes or goes, and on SIGTERM, it writes,
one line per connection, how many body bytes it got to send before the client let go, and
whether the client closed the connection (a client that stops reading but keeps it open has
not)."""
import json
import os
import signal
import socket
import sys
import threading
import time

address, port, report = sys.argv[1], int(sys.argv[2]), sys.argv[3]
connections = []
lock = threading.Lock()


def write_report_locked():
    with open(report + ".new", "w") as out:
        for entry in connections:
            out.write(json.dumps(entry) + "\n")
    os.replace(report + ".new", report)


def serve(conn, peer):
    entry = {"peer": peer[0], "sent": 0, "closed": False}
    started = time.monotonic()
    with lock:
        connections.append(entry)
        write_report_locked()
    try:
        conn.settimeout(10)
        request = b""
        while b"\r\n\r\n" not in request and len(request) < 65536:
            data = conn.recv(4096)
            if not data:
                raise ConnectionError
            request += data
        entry["request"] = request.split(b"\r\n", 1)[0].decode(errors="replace")
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n")
        chunk = b"10000\r\n" + b"[" * 0x10000 + b"\r\n"
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            conn.sendall(chunk)
            entry["sent"] += 0x10000
    except socket.timeout:
        entry["stalled"] = True
    except (OSError, ConnectionError):
        with lock:
            entry["closed"] = True
            entry["seconds"] = round(time.monotonic() - started, 2)
            write_report_locked()
    finally:
        conn.close()


def write_report(*_):
    with lock:
        write_report_locked()
    sys.exit(0)


signal.signal(signal.SIGTERM, write_report)

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind((address, port))
listener.listen(64)


def accept():
    while True:
        conn, peer = listener.accept()
        threading.Thread(target=serve, args=(conn, peer), daemon=True).start()


threading.Thread(target=accept, daemon=True).start()

announcement = json.dumps({"alias": "Endless", "version": "2.1", "deviceModel": None,
                           "deviceType": "desktop", "fingerprint": "ENDLESS", "port": port,
                           "protocol": "http", "download": False, "announcement": True,
                           "announce": True}).encode()
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
udp.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(address))
while True:
    udp.sendto(announcement, ("224.0.0.167", port))
    time.sleep(1)
