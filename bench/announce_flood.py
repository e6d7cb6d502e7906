#!/usr/bin/env python3
"""Sends COUNT multicast announcements within SECONDS, each from its own source address (raw
socket, needs root) with its own alias and fingerprint, evenly paced. Only for hosts in network
namespaces made for the purpose: the sources are made up."""
import argparse
import ipaddress
import json
import socket
import struct
import time


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def packet(source, group, port, payload):
    udp = struct.pack("!HHHH", port, port, 8 + len(payload), 0) + payload
    header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), 0, 0, 1, socket.IPPROTO_UDP, 0,
                         socket.inet_aton(source), socket.inet_aton(group))
    header = header[:10] + struct.pack("!H", checksum(header)) + header[12:]
    return header + udp


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--count", type=int, required=True)
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--interface-address", required=True, help="the sender's own address")
    parser.add_argument("--sources", default="10.128.0.0/9", help="network of made-up sources")
    parser.add_argument("--group", default="224.0.0.167")
    parser.add_argument("--port", type=int, default=47258)
    args = parser.parse_args()

    sock = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF,
                    socket.inet_aton(args.interface_address))
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4 << 20)
    network = ipaddress.ip_network(args.sources)
    start = time.monotonic()
    sent = failed = 0
    for i in range(args.count):
        source = str(network.network_address + 1 + i)
        payload = json.dumps({
            "alias": "Flood %d" % i, "version": "2.1", "deviceModel": "Flood",
            "deviceType": "mobile", "fingerprint": "FLOOD%040d" % i, "port": args.port,
            "protocol": "https", "download": False, "announcement": True, "announce": True,
        }).encode()
        try:
            sock.sendto(packet(source, args.group, args.port, payload), (args.group, 0))
            sent += 1
        except OSError:
            failed += 1
        due = start + args.seconds * (i + 1) / args.count
        pause = due - time.monotonic()
        if pause > 0.001:
            time.sleep(pause)
    print(json.dumps({"sent": sent, "failed": failed,
                      "seconds": round(time.monotonic() - start, 2)}))


if __name__ == "__main__":
    main()
