#!/usr/bin/env python3
"""Asks URL every INTERVAL seconds for SECONDS, each probe on a fresh connection with a time-out
of its own, and prints how many were answered, also in the worst run of 15 in a row."""
import argparse
import json
import ssl
import threading
import time
import urllib.request


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--url", required=True)
    parser.add_argument("--interval", type=float, default=0.2)
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--timeout", type=float, default=2.0)
    args = parser.parse_args()

    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    results = []
    lock = threading.Lock()

    def probe(index):
        began = time.monotonic()
        ok = False
        try:
            with urllib.request.urlopen(args.url, timeout=args.timeout, context=context) as reply:
                ok = reply.status == 200 and b"alias" in reply.read()
        except Exception:
            ok = False
        with lock:
            results.append((index, ok, time.monotonic() - began))

    threads = []
    start = time.monotonic()
    count = int(args.seconds / args.interval)
    for i in range(count):
        due = start + i * args.interval
        pause = due - time.monotonic()
        if pause > 0:
            time.sleep(pause)
        thread = threading.Thread(target=probe, args=(i,))
        thread.start()
        threads.append(thread)
    for thread in threads:
        thread.join()
    results.sort()
    answered = [ok for _, ok, _ in results]
    worst = min((sum(answered[i:i + 15]) for i in range(max(1, len(answered) - 14))), default=0)
    slowest = max((took for _, ok, took in results if ok), default=None)
    print(json.dumps({"asked": len(results), "answered": sum(answered), "worst_of_15": worst,
                      "slowest_answer_s": round(slowest, 3) if slowest else None}))


if __name__ == "__main__":
    main()
