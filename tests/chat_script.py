"""A scripted chat-completions endpoint on 127.0.0.1 for the agent's tests: no real model is ever called.

The server answers POST <base>/chat/completions from a queue of replies the test pushes, in order, and
records every request (path, headers, decoded body). Replies:

    answer("Готово")                        an assistant message without tool calls
    calls(("create_part", {"name": "A"}))   native tool calls (arguments as a dict, or as raw text)
    text_calls(("add_box_3d", {...}))       calls written into the reply text as <tool_call>{...}</tool_call>
    status(401, "bad key")                  an HTTP error with the endpoint's JSON error body
    no_choices()                            a 200 reply whose "choices" list is empty
    raw(b"not json", 200)                   any bytes
    encoded(calls(...))                     a message reply sent as prepared bytes
    late(2.0, answer("..."))                the reply after a delay
    never()                                 no reply until the server is closed
    a callable(body) -> one of the above    decided when the request arrives (verdicts, echoes)

A request that finds the queue empty gets 500 "script exhausted", so a turn that asks more than the test
expected fails loudly instead of hanging.
"""
from __future__ import annotations

import json
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def _message_reply(message, finish):
    return {"kind": "message", "message": message, "finish": finish}


def answer(text, **extra):
    return _message_reply({"role": "assistant", "content": text, **extra}, "stop")


def calls(*specs, content=None):
    """specs: (name, arguments) or (name, arguments, id); arguments a dict (sent as JSON text) or text."""
    tool_calls = []
    for n, spec in enumerate(specs, 1):
        name, arguments = spec[0], spec[1]
        call_id = spec[2] if len(spec) > 2 else f"call_{n}"
        if not isinstance(arguments, str):
            arguments = json.dumps(arguments, ensure_ascii=False)
        tool_calls.append({"id": call_id, "type": "function", "function": {"name": name, "arguments": arguments}})
    return _message_reply({"role": "assistant", "content": content, "tool_calls": tool_calls}, "tool_calls")


def text_calls(*specs, before="", after=""):
    parts = [before]
    for name, arguments in specs:
        parts.append("<tool_call>" + json.dumps({"name": name, "arguments": arguments}, ensure_ascii=False)
                     + "</tool_call>")
    parts.append(after)
    return answer("\n".join(p for p in parts if p))


def status(code, message="error"):
    return {"kind": "raw", "code": code,
            "body": json.dumps({"error": {"message": message, "type": "scripted", "code": code}}).encode()}


def no_choices():
    return {"kind": "raw", "code": 200, "body": json.dumps({"id": "chatcmpl-x", "object": "chat.completion",
                                                           "choices": []}).encode()}


def raw(body: bytes, code=200):
    return {"kind": "raw", "code": code, "body": body}


def encoded(reply, model="scripted"):
    """A message reply (answer, calls, text_calls) as the bytes the server would send for it: a long script
    held this way keeps no containers alive for the collector to walk."""
    return raw(json.dumps({
        "id": "chatcmpl-scripted", "object": "chat.completion", "created": 0, "model": model,
        "choices": [{"index": 0, "message": reply["message"], "finish_reason": reply["finish"]}],
        "usage": {"prompt_tokens": 0, "completion_tokens": 0, "total_tokens": 0},
    }, ensure_ascii=False).encode())


def late(seconds, reply):
    return {"kind": "late", "delay": seconds, "reply": reply}


def never():
    return {"kind": "never"}


class ScriptedChatServer:
    def __init__(self, decode_bodies=True):
        # dicts: path, headers (lower-case keys), body (decoded JSON or raw text; the raw bytes when
        # decode_bodies is false, which keeps a long run from filling the process with recorded objects)
        self.requests = []
        self.decode_bodies = decode_bodies
        self._queue = []
        self._lock = threading.Lock()
        self._closed = threading.Event()
        self._counter = 0
        outer = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            # The headers and the body go out in two writes: with Nagle's algorithm the body waits for the
            # client's delayed ACK, about 40 ms on every reply.
            disable_nagle_algorithm = True

            def log_message(self, *args):
                pass

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                data = self.rfile.read(length)
                try:
                    body = json.loads(data) if outer.decode_bodies else data
                except ValueError:
                    body = data.decode("utf-8", "replace")
                request = {"path": self.path, "headers": {k.lower(): v for k, v in self.headers.items()},
                           "body": body, "peer": self.client_address}
                with outer._lock:
                    outer.requests.append(request)
                    reply = outer._queue.pop(0) if outer._queue else status(500, "script exhausted")
                outer._send(self, reply, body)

        self._httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._httpd.daemon_threads = True
        self.port = self._httpd.server_address[1]
        self.base_url = f"http://127.0.0.1:{self.port}/v1"
        self._thread = threading.Thread(target=self._httpd.serve_forever, name="chat-script", daemon=True)
        self._thread.start()

    def push(self, *replies):
        with self._lock:
            self._queue.extend(replies)
        return self

    @property
    def pending(self):
        with self._lock:
            return len(self._queue)

    def bodies(self):
        return [r["body"] for r in self.requests]

    def _send(self, handler, reply, body):
        while callable(reply):
            reply = reply(body)
        kind = reply["kind"]
        if kind == "late":
            if self._closed.wait(reply["delay"]):
                return
            return self._send(handler, reply["reply"], body)
        if kind == "never":
            self._closed.wait()
            return
        if kind == "raw":
            code, payload = reply["code"], reply["body"]
        else:
            with self._lock:
                self._counter += 1
                n = self._counter
            model = body.get("model", "") if isinstance(body, dict) else ""
            payload = json.dumps({
                "id": f"chatcmpl-{n}", "object": "chat.completion", "created": int(time.time()), "model": model,
                "choices": [{"index": 0, "message": reply["message"], "finish_reason": reply["finish"]}],
                "usage": {"prompt_tokens": 0, "completion_tokens": 0, "total_tokens": 0},
            }, ensure_ascii=False).encode()
            code = 200
        try:
            handler.send_response(code)
            handler.send_header("Content-Type", "application/json")
            handler.send_header("Content-Length", str(len(payload)))
            handler.end_headers()
            handler.wfile.write(payload)
        except OSError:
            pass

    def close(self):
        self._closed.set()
        self._httpd.shutdown()
        self._httpd.server_close()
