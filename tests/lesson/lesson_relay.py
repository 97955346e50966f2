#!/usr/bin/env python3
"""Realtime relay for the lesson tests, on an independent web-socket implementation.

Speaks the hosted realtime service's channel protocol as far as lessons use it: the upgrade is
accepted only at /realtime/v1/websocket?apikey=<key>&vsn=1.0.0 (anything else gets 401), joins
and heartbeats are answered with "phx_reply", and each broadcast is relayed to the other sockets
joined to its topic. Presence as the service keeps it: a joined socket that asks to be tracked is
listed under its join's presence key (a made-up one when the key is empty), with an entry of its
own in that key's "metas": what it asked to be tracked with and a "phx_ref" of its own, so that
sockets of one key are told apart. The socket is sent "presence_state" (every socket listed, by
key), every socket of the topic "presence_diff" with its own entry among the joins and, when a
listed socket leaves or closes, among the leaves. Every frame in either direction is recorded with
a time stamp.

Binds 127.0.0.1 only. Usage: lesson_relay.py PORT_FILE KEY [CERT_FILE KEY_FILE]
It writes "<socket port> <control port>" to PORT_FILE. The control port is plain HTTP:
  /join?mode=ok|refuse|ignore   how later joins are answered
  /delay?ms=N                   relay broadcasts N ms late (order kept)
  /presence_delay?ms=N          send presence frames N ms late (order kept among them)
  /phantoms?topic=T&count=N&bytes=B
                                list N more sockets as present in T that have no connection, each
                                under a key of 32 hexadecimal digits, tracked with "online_at"
                                and, with B, a "note" of B characters
  /churn?topic=T&rate=N         N times a second one of T's phantoms leaves and joins again under a
                                new "phx_ref" (0 stops)
  /pause, /resume               hold relayed broadcasts, then let them go in order
  /stall                        stop reading from every connection (their senders back up)
  /drop                         drop every connection without a close frame
  /close?code=N                 close every connection with that code
  /inject?file=PATH&binary=0|1  send the file's content to every connection
  /frames                       the record: [{"t": ms, "conn": id, "dir": "in"|"out", "text"|"binary"}],
                                and {"t", "conn", "dir": "close", "code"} when a connection ends
  /connections                  {"open": n, "joined": n}
  /tls                          {"sni": [the server name of each TLS hello, "" when none]}
It exits by itself when the process that started it is gone, and after MAX_LIFETIME_S at most.
"""
import asyncio
import http
import http.server
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse

import websockets

MAX_LIFETIME_S = 900
MAX_MESSAGE_BYTES = 1 << 20
CONTROL_TIMEOUT_S = 5
SOCKET_PATH = "/realtime/v1/websocket"

key = ""
loop = None
state = {"join": "ok", "delay_ms": 0, "presence_delay_ms": 0, "next_id": 1, "next_ref": 1}
resumed = None  # asyncio.Event, set while relaying runs
connections = {}  # id -> Connection
phantoms = {}  # topic -> [(presence key, entry)] listed without a connection
churns = {}  # topic -> the task that makes them come and go
record = []
record_lock = threading.Lock()
server_names = []  # the SNI of each TLS hello


def now_ms():
    return time.time() * 1000.0


def note(conn_id, direction, message):
    entry = {"t": now_ms(), "conn": conn_id, "dir": direction}
    if isinstance(message, bytes):
        entry["binary"] = len(message)
    else:
        entry["text"] = message
    with record_lock:
        record.append(entry)


class Connection:
    def __init__(self, ws):
        self.id = state["next_id"]
        state["next_id"] += 1
        self.ws = ws
        self.topics = set()
        self.presence_keys = {}  # topic -> this socket's presence key there
        self.tracked = {}  # topic -> this socket's entry in the list of those present there
        self.queue = asyncio.Queue()  # relayed frames: (due time in ms, text)
        self.presence = asyncio.Queue()  # presence frames: (due time in ms, text)

    async def send(self, message):
        note(self.id, "out", message)
        await self.ws.send(message)

    async def send_when_due(self, queue, held=None):
        """Sends a queue's (due time in ms, text) in order, each when due and, with `held`, once it is set."""
        while True:
            due, text = await queue.get()
            wait = (due - now_ms()) / 1000.0
            if wait > 0:
                await asyncio.sleep(wait)
            if held is not None:
                await held.wait()
            try:
                await self.send(text)
            except websockets.ConnectionClosed:
                return


def presence_list(sockets):
    """The service's list of those present: by key, one entry per socket."""
    listed = {}
    for presence_key, meta in sockets:
        listed.setdefault(presence_key, {"metas": []})["metas"].append(meta)
    return listed


def presence_frame(topic, event, payload):
    return json.dumps({"topic": topic, "event": event, "payload": payload, "ref": None})


def next_ref():
    ref = "F%06d" % state["next_ref"]
    state["next_ref"] += 1
    return ref


def phantom_entry(note_bytes=0):
    entry = {"online_at": time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime())}
    if note_bytes > 0:
        entry["note"] = "x" * note_bytes
    entry["phx_ref"] = next_ref()
    return entry


async def churn(topic, rate):
    turn = 0
    while True:
        await asyncio.sleep(1.0 / rate)
        listed = phantoms.get(topic)
        if not listed:
            continue
        turn = (turn + 1) % len(listed)
        phantom_key, entry = listed[turn]
        await tell_presence(topic, [], [(phantom_key, entry)])
        listed[turn] = (phantom_key, phantom_entry(len(entry.get("note", ""))))
        await tell_presence(topic, [listed[turn]], [])


def queue_presence(conn, frame):
    conn.presence.put_nowait((now_ms() + state["presence_delay_ms"], frame))


async def tell_presence(topic, joins, leaves):
    diff = presence_frame(topic, "presence_diff", {"joins": presence_list(joins), "leaves": presence_list(leaves)})
    for other in list(connections.values()):
        if topic in other.topics:
            queue_presence(other, diff)


async def untrack(conn, topic):
    if topic in conn.tracked:
        meta = conn.tracked.pop(topic)
        await tell_presence(topic, [], [(conn.presence_keys[topic], meta)])


def reply(topic, ref, status, response):
    return json.dumps({"topic": topic, "event": "phx_reply",
                       "payload": {"status": status, "response": response}, "ref": ref})


async def on_frame(conn, text):
    try:
        frame = json.loads(text)
    except ValueError:
        return
    if not isinstance(frame, dict):
        return
    topic, event, ref = frame.get("topic"), frame.get("event"), frame.get("ref")
    payload = frame.get("payload")

    if event == "phx_join":
        mode = state["join"]
        if mode == "ignore":
            return
        if mode == "refuse":
            await conn.send(reply(topic, ref, "error", {"reason": "join refused"}))
            return
        conn.topics.add(topic)
        config = payload.get("config") if isinstance(payload, dict) else None
        presence = config.get("presence") if isinstance(config, dict) else None
        presence_key = presence.get("key") if isinstance(presence, dict) else None
        conn.presence_keys[topic] = presence_key if isinstance(presence_key, str) and presence_key else "anon-%d" % conn.id
        await conn.send(reply(topic, ref, "ok", {"postgres_changes": []}))
    elif event == "presence" and topic in conn.topics and isinstance(payload, dict) and payload.get("event") == "track":
        await conn.send(reply(topic, ref, "ok", {}))
        if topic not in conn.tracked:
            data = payload.get("payload")
            meta = dict(data) if isinstance(data, dict) else {}
            meta["phx_ref"] = next_ref()
            conn.tracked[topic] = meta
            listed = phantoms.get(topic, []) + [(c.presence_keys[topic], c.tracked[topic]) for c in connections.values() if topic in c.tracked]
            queue_presence(conn, presence_frame(topic, "presence_state", presence_list(listed)))
            await tell_presence(topic, [(conn.presence_keys[topic], meta)], [])
    elif event == "heartbeat":
        await conn.send(reply("phoenix", ref, "ok", {}))
    elif event == "phx_leave":
        await untrack(conn, topic)
        conn.topics.discard(topic)
    elif event == "broadcast" and topic in conn.topics:
        out = json.dumps({"topic": topic, "event": "broadcast", "payload": payload, "ref": None})
        due = now_ms() + state["delay_ms"]
        for other in list(connections.values()):
            if other is not conn and topic in other.topics:
                other.queue.put_nowait((due, out))


async def handler(ws):
    conn = Connection(ws)
    connections[conn.id] = conn
    relay = asyncio.ensure_future(conn.send_when_due(conn.queue, resumed))
    presence = asyncio.ensure_future(conn.send_when_due(conn.presence))
    try:
        async for message in ws:
            note(conn.id, "in", message)
            if isinstance(message, str):
                await on_frame(conn, message)
    except websockets.ConnectionClosed:
        pass
    finally:
        relay.cancel()
        presence.cancel()
        connections.pop(conn.id, None)
        for topic in list(conn.tracked):
            await untrack(conn, topic)
        with record_lock:
            record.append({"t": now_ms(), "conn": conn.id, "dir": "close", "code": ws.close_code})


def check_upgrade(path, headers):
    url = urllib.parse.urlsplit(path)
    query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
    if url.path == SOCKET_PATH and query.get("apikey") == [key] and query.get("vsn") == ["1.0.0"]:
        return None
    return (http.HTTPStatus.UNAUTHORIZED, [("Content-Type", "application/json")], b'{"message":"Invalid API key"}')


async def control(path, args):
    if path == "/join":
        state["join"] = args.get("mode", "ok")
    elif path == "/delay":
        state["delay_ms"] = max(0, int(args.get("ms", "0")))
    elif path == "/presence_delay":
        state["presence_delay_ms"] = max(0, int(args.get("ms", "0")))
    elif path == "/phantoms":
        topic = args["topic"]
        note_bytes = int(args.get("bytes", "0"))
        added = [(os.urandom(16).hex(), phantom_entry(note_bytes)) for _ in range(int(args.get("count", "0")))]
        phantoms.setdefault(topic, []).extend(added)
        await tell_presence(topic, added, [])
    elif path == "/churn":
        topic, rate = args["topic"], float(args.get("rate", "0"))
        if topic in churns:
            churns.pop(topic).cancel()
        if rate > 0:
            churns[topic] = asyncio.ensure_future(churn(topic, rate))
    elif path == "/pause":
        resumed.clear()
    elif path == "/resume":
        resumed.set()
    elif path == "/stall":
        for conn in list(connections.values()):
            conn.ws.transport.pause_reading()
    elif path == "/drop":
        for conn in list(connections.values()):
            conn.ws.transport.abort()
    elif path == "/close":
        code = int(args.get("code", "1000"))
        await asyncio.gather(*(c.ws.close(code) for c in list(connections.values())), return_exceptions=True)
    elif path == "/inject":
        with open(args["file"], "rb") as f:
            data = f.read()
        message = data if args.get("binary") == "1" else data.decode("utf-8")
        for conn in list(connections.values()):
            try:
                await conn.send(message)
            except websockets.ConnectionClosed:
                pass
    elif path == "/frames":
        with record_lock:
            return list(record)
    elif path == "/tls":
        return {"sni": list(server_names)}
    elif path == "/connections":
        return {"open": len(connections), "joined": sum(1 for c in connections.values() if c.topics)}
    else:
        raise KeyError(path)
    return {}


class ControlHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        args = {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}
        try:
            result = asyncio.run_coroutine_threadsafe(control(url.path, args), loop).result(CONTROL_TIMEOUT_S)
            status, body = 200, json.dumps(result).encode("utf-8")
        except Exception as e:  # a test's mistake: answer it, keep serving
            status, body = 400, json.dumps({"error": repr(e)}).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)


def watch_parent(parent):
    started = time.time()
    while os.getppid() == parent and time.time() - started < MAX_LIFETIME_S:
        time.sleep(0.5)
    os._exit(0)


async def main():
    global key, loop, resumed
    port_file, key = sys.argv[1], sys.argv[2]
    loop = asyncio.get_running_loop()
    resumed = asyncio.Event()
    resumed.set()

    tls = None
    if len(sys.argv) >= 5:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(sys.argv[3], sys.argv[4])
        tls.sni_callback = lambda sock, name, context: server_names.append(name or "")

    server = await websockets.serve(handler, "127.0.0.1", 0, process_request=check_upgrade,
                                    max_size=MAX_MESSAGE_BYTES, ssl=tls, ping_interval=None)
    socket_port = server.sockets[0].getsockname()[1]

    control_server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), ControlHandler)
    control_server.daemon_threads = True
    threading.Thread(target=control_server.serve_forever, daemon=True).start()

    with open(port_file + ".tmp", "w") as f:
        f.write("%d %d" % (socket_port, control_server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    await asyncio.Future()


if __name__ == "__main__":
    threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()
    asyncio.run(main())
