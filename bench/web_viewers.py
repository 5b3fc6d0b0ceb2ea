#!/usr/bin/python3
"""Viewers of the station's page, without a browser: N WebSocket clients
(permessage-deflate, as browsers ask for it) that read every message of
/ws for S seconds, and one that reads slowly (a small receive buffer, and a
pause of P seconds without reading). Each checks that its waterfall rows come
in order, with gaps only where the server said it dropped rows. Halfway, the
hostile requests: oversize and malformed HTTP and WebSocket messages,
unknown requests, paths out of the page's folder; the station must answer
each with its status and go on.

    web_viewers.py HOST:PORT N SECONDS [PAUSE]

Prints one line per check and a JSON summary last; exits 1 on a failed
check."""
import asyncio
import json
import socket
import struct
import sys
import time

import websockets

HOST, N, SECONDS = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
PAUSE = float(sys.argv[4]) if len(sys.argv) > 4 else 0.0
failures = []


def check(ok, what):
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)


async def viewer(name, slow=False):
    """Reads until the time is up; returns its figures."""
    sock = None
    if slow:
        host, port = HOST.rsplit(":", 1)
        sock = socket.socket()
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        sock.connect((host, int(port)))
    f = {"name": name, "rows": 0, "history": 0, "json": 0, "told": 0, "unexplained": 0,
         "out_of_order": 0}
    last = None
    end = time.monotonic() + SECONDS
    async with websockets.connect(f"ws://{HOST}/ws", max_size=None, compression="deflate",
                                  sock=sock, ping_interval=None) as ws:
        paused = False
        while time.monotonic() < end:
            if slow and not paused and time.monotonic() > end - SECONDS + 5:
                paused = True
                await asyncio.sleep(PAUSE)
            try:
                msg = await asyncio.wait_for(ws.recv(), timeout=max(0.1, end - time.monotonic()))
            except asyncio.TimeoutError:
                break
            if isinstance(msg, bytes):
                kind = msg[0]
                if kind == 2:
                    f["history"] += struct.unpack_from("<I", msg, 4)[0]
                    continue
                seq = struct.unpack_from("<I", msg, 4)[0]
                f["rows"] += 1
                if last is not None and seq <= last:
                    f["out_of_order"] += 1
                elif last is not None and seq != last + 1:
                    f["gap"] = f.get("gap", 0) + seq - last - 1
                last = seq
            else:
                f["json"] += 1
                m = json.loads(msg)
                if m.get("type") == "dropped":
                    f["told"] += m["rows"]
    f["unexplained"] = max(0, f.get("gap", 0) - f["told"])
    return f


def raw(data, read=True):
    """Bytes to the port; the status line of the answer."""
    host, port = HOST.rsplit(":", 1)
    with socket.create_connection((host, int(port)), timeout=5) as s:
        s.sendall(data)
        if not read:
            return ""
        try:
            return s.recv(200).decode("latin-1").split("\r\n")[0]
        except OSError as e:
            return str(e)


def post(path, body, origin=True):
    head = f"POST {path} HTTP/1.1\r\nHost: {HOST}\r\nContent-Type: application/json\r\n"
    if origin:
        head += f"Origin: http://{HOST}\r\n"
    return raw((head + f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n").encode() + body)


async def hostile():
    await asyncio.sleep(SECONDS / 2)
    cases = [
        ("an unknown request", post("/api/selfdestruct", b"{}"), "401"),
        ("a body of 1 MB", post("/api/tune", b"{" + b" " * (1 << 20) + b"}"), "413"),
        ("a header of 64 KB", raw(f"GET / HTTP/1.1\r\nHost: {HOST}\r\nX: {'a' * 65536}\r\n\r\n".encode()), "431"),
        ("bytes that are no HTTP", raw(b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03" + b"\0" * 64 + b"\r\n\r\n"), "400"),
        ("a path out of the page's folder", raw(f"GET /../../etc/passwd HTTP/1.1\r\nHost: {HOST}\r\nConnection: close\r\n\r\n".encode()), "404"),
        ("a change without a session", post("/api/receive", b'{"on":false}'), "401"),
        ("a change from no origin", post("/api/receive", b'{"on":false}', origin=False), "403"),
        ("JSON that is broken", post("/api/login", b'{"password": '), "400"),
    ]
    for what, answer, want in cases:
        check(f" {want} " in answer + " ", f"{what}: {answer!r}")
    # A WebSocket message over the limit, and frames that are no WebSocket.
    try:
        async with websockets.connect(f"ws://{HOST}/ws", max_size=None, ping_interval=None) as ws:
            await ws.send("x" * 100000)
            await asyncio.wait_for(ws.wait_closed(), 5)
            check(ws.close_code == 1009, f"a WebSocket message of 100 kB closes its socket ({ws.close_code})")
    except Exception as e:  # noqa: BLE001
        check(False, f"the oversize WebSocket message: {e}")
    host, port = HOST.rsplit(":", 1)
    with socket.create_connection((host, int(port)), timeout=5) as s:
        s.sendall(f"GET /ws HTTP/1.1\r\nHost: {HOST}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n".encode())
        s.recv(1000)
        s.sendall(b"\xff\xff\xff\xff" * 64)  # no frame at all
        s.settimeout(5)
        try:
            while s.recv(65536):
                pass
            closed = True
        except OSError:
            closed = False
        check(closed, "garbage after the WebSocket's upgrade closes that socket")


async def main():
    tasks = [viewer(f"viewer {i + 1}") for i in range(N)]
    if PAUSE > 0:
        tasks.append(viewer("slow viewer", slow=True))
    results = await asyncio.gather(hostile(), *tasks)
    viewers = results[1:]
    fast = [v for v in viewers if v["name"] != "slow viewer"]
    check(all(v["rows"] > 0 for v in fast), f"every viewer got rows ({min(v['rows'] for v in fast)} at least)")
    check(all(v["out_of_order"] == 0 and v["unexplained"] == 0 for v in viewers),
          "every viewer's rows came in order, with gaps only where it was told of them")
    check(all(v.get("gap", 0) == 0 for v in fast), "the viewers that read at once lost no row")
    slow = [v for v in viewers if v["name"] == "slow viewer"]
    if slow and PAUSE >= 60:
        check(slow[0]["told"] > 0, f"the slow viewer lost rows and was told ({slow[0]['told']})")
    print(json.dumps({"viewers": viewers}))


asyncio.run(main())
sys.exit(1 if failures else 0)
