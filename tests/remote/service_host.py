#!/usr/bin/env python3
"""A scripted remote service host for the tests of the workstation's remote-service client.

Written from the protocol description alone, sharing no code with the client, so it serves as an
independent oracle. It listens on 127.0.0.1, prints "PORT n", accepts one client, runs the steps
of a JSON script (further connections when the script accepts them), writes a JSON report and exits 0 when every expectation held, 1 otherwise (the
first mismatch is in the report). It ends by itself at the time limit. It writes only inside
its root folder.

Usage:
  service_host.py --root DIR --script S.json --report R.json
                  --addend A --modulus M --multiplier K [--time-limit 30]

Messages: a 4-byte little-endian payload length, then the payload.

Script: {"steps": [step, ...]}; each step is an object with "op":
  send          payload from "text" (Latin-1) or "hex"; "zero": append a zero byte;
                "scrambled": pass through the generator first; "frame_length": announce this
                length instead of the payload's; "close_after_field": send only the length field
                (or its first "field_bytes" bytes) and close
  expect        receive one message: "text" or "hex" (exact), "prefix", or "any"; "zero": the
                expected text ends in a zero byte; "scrambled": unscramble before comparing;
                "length": exact payload length
  expect_raw    receive exactly the bytes in "hex" (length field included)
  seed          the generator's state := "value", its counter := 0; serve scrambles from here
  send_file     the sending side of a file transfer: destination "name"; contents from
                "data_hex", "data_text" or "path" (inside the root); "digest": with the digest
                check; "major_problem": send only the could-not-load text; faults:
                "length_text" (the length message), "digest_hex" (the digest message),
                "close_after": "name" | "length" | "contents_field" | "contents";
                "expect_answer": "Yes" | "No"
  recv_file     the receiving side: "digest"; "expect_name"; "expect_major": the sender could
                not load its file; "store": false keeps the file out of the root
  send_folder   the sending side of a folder transfer: "folders" (names), "files" (send_file
                steps, sent with the digest check); "count_text" / "file_count_text" replace
                the counts
  recv_folder   the receiving side of a folder transfer
  raw           send the bytes in "hex" as they are; "split": offsets where to pause "pause"
                seconds (default 0.2)
  sleep         wait "seconds"
  touch         make the empty file "path" inside the root (a sign for the test)
  wait_file     wait until the test makes the file "path" inside the root, the client closes
                the connection, or "seconds" pass (default: the time limit)
  close         close the connection
  expect_close  wait until the client closes the connection (nothing more may arrive)
  accept        close the connection and take the next one (the listener stays open)
  serve         answer commands until the client says "Goodbye." or closes: the greeting
                "Fall in: " gets "Reporting for Duty: " + "name"; "Do it better, faster,
                stronger: " gets that prefix + " " + "seed" (default 1) and scrambling starts;
                "Sending File: p" gets "Send Away" and the file is received; "Getting File: x"
                gets "Sending: x" and the file at x inside the root, sent under the name
                "destinations"[x] (default x), or "No File On Record."; "Sending UID: n" gets
                "texts"[n] (default "Text n"); any other text gets "Thanks."; "received_texts"
                in the report lists the commands as read

Report: {"ok", "mismatch", "connections", "received": [{"length", "hex"}], "sent": [hex...],
         "answers_sent": [...], "answers_received": [...], "files": [{"name", "size",
         "sha256"}], "folders": [...]}
"""

import argparse
import hashlib
import json
import os
import select
import signal
import socket
import sys
import time

COULD_NOT_LOAD = b"MAJOR PROBLEM FILE COULDN'T LOAD"
HEX_LIMIT = 65536


class Mismatch(Exception):
    pass


class TimeLimit(Exception):
    pass


def to_int32(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


class Generator:
    """The keystream: state := (state * multiplier) rem modulus + addend, all signed 32-bit with
    wrap-around, the remainder truncated toward zero; byte ^= bits shift..shift+7 of the state,
    the shift running 0, 1, 2 across all messages."""

    def __init__(self, addend, modulus, multiplier):
        self.addend = to_int32(addend)
        self.modulus = to_int32(modulus)
        self.multiplier = to_int32(multiplier)
        self.state = 1
        self.counter = 0

    def seed(self, value):
        self.state = to_int32(value)
        self.counter = 0

    def run(self, data):
        out = bytearray(len(data))
        for i, byte in enumerate(data):
            product = to_int32(self.state * self.multiplier)
            remainder = abs(product) % abs(self.modulus)
            if product < 0:
                remainder = -remainder
            self.state = to_int32(remainder + self.addend)
            shift = self.counter % 3
            out[i] = byte ^ ((self.state >> shift) & 0xFF)
            self.counter = shift + 1
        return bytes(out)


def digest(data):
    """Byte k of the digest is the XOR of every byte at a position k modulo 64."""
    result = bytearray(64)
    whole = len(data) // 64 * 64
    for position in range(whole, len(data)):
        result[position - whole] ^= data[position]
    # The rows fold in halves as big integers, so a large file takes seconds, not minutes.
    rows = data[:whole]
    while len(rows) > 64:
        if len(rows) // 64 % 2:
            for k, byte in enumerate(rows[-64:]):
                result[k] ^= byte
            rows = rows[:-64]
        half = len(rows) // 2
        folded = int.from_bytes(rows[:half], "little") ^ int.from_bytes(rows[half:], "little")
        rows = folded.to_bytes(half, "little")
    for k, byte in enumerate(rows):
        result[k] ^= byte
    return bytes(result)


class Host:
    def __init__(self, args):
        self.root = os.path.realpath(args.root)
        self.generator = Generator(args.addend, args.modulus, args.multiplier)
        self.connection = None
        self.listener = None
        self.scrambling = False
        self.report = {"ok": False, "mismatch": "", "connections": 0, "received": [], "sent": [],
                       "answers_sent": [], "answers_received": [], "files": [], "folders": [],
                       "received_texts": []}

    # --- wire -------------------------------------------------------------------------------

    def send_bytes(self, data):
        self.connection.sendall(data)

    def recv_exact(self, count):
        data = bytearray()
        while len(data) < count:
            piece = self.connection.recv(min(count - len(data), 1 << 20))
            if not piece:
                raise Mismatch("connection closed after %d of %d bytes" % (len(data), count))
            data.extend(piece)
        return bytes(data)

    def send_message(self, payload, frame_length=None):
        length = len(payload) if frame_length is None else frame_length
        self.send_bytes(length.to_bytes(4, "little") + payload)
        self.report["sent"].append(payload.hex() if len(payload) <= HEX_LIMIT else "")

    def recv_message(self):
        length = int.from_bytes(self.recv_exact(4), "little")
        payload = self.recv_exact(length)
        self.report["received"].append({"length": length, "hex": payload.hex() if length <= HEX_LIMIT else ""})
        return payload

    def close(self):
        if self.connection is not None:
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.connection.close()
            self.connection = None

    # --- paths ------------------------------------------------------------------------------

    def local_path(self, name):
        """A wire name ('\\' separated) inside the root, or a mismatch."""
        parts = [p for p in name.replace("\\", "/").split("/") if p not in ("", ".")]
        if not parts or ".." in parts or ":" in name or any(ord(c) < 0x20 for c in name):
            raise Mismatch("refused name %r" % name)
        path = os.path.realpath(os.path.join(self.root, *parts))
        if os.path.commonpath([path, self.root]) != self.root or path == self.root:
            raise Mismatch("name leaves the root: %r" % name)
        return path

    # --- steps ------------------------------------------------------------------------------

    @staticmethod
    def payload_of(step):
        if "hex" in step:
            payload = bytes.fromhex(step["hex"])
        else:
            payload = step.get("text", "").encode("latin-1")
        if step.get("zero"):
            payload += b"\0"
        return payload

    def step_send(self, step):
        payload = self.payload_of(step)
        if step.get("scrambled"):
            payload = self.generator.run(payload)
        if step.get("close_after_field"):
            length = step.get("frame_length", len(payload))
            self.send_bytes(length.to_bytes(4, "little")[: step.get("field_bytes", 4)])
            self.close()
            return
        self.send_message(payload, step.get("frame_length"))

    def step_expect(self, step):
        payload = self.recv_message()
        if step.get("scrambled"):
            payload = self.generator.run(payload)
        if "length" in step and len(payload) != step["length"]:
            raise Mismatch("expected length %d, got %d" % (step["length"], len(payload)))
        if step.get("any"):
            return payload
        if "prefix" in step:
            if not payload.startswith(step["prefix"].encode("latin-1")):
                raise Mismatch("expected prefix %r, got %r" % (step["prefix"], payload[:200]))
            return payload
        if "text" in step or "hex" in step:
            expected = self.payload_of(step)
            if payload != expected:
                raise Mismatch("expected %r, got %r" % (expected[:200], payload[:200]))
        return payload

    def step_expect_raw(self, step):
        expected = bytes.fromhex(step["hex"])
        data = self.recv_exact(len(expected))
        if data != expected:
            raise Mismatch("expected raw %s, got %s" % (expected.hex(), data.hex()))

    def file_contents(self, step):
        if "data_hex" in step:
            return bytes.fromhex(step["data_hex"])
        if "data_text" in step:
            return step["data_text"].encode("latin-1")
        with open(self.local_path(step["path"]), "rb") as source:
            return source.read()

    def step_send_file(self, step, digest_check=None):
        if digest_check is None:
            digest_check = step.get("digest", False)
        if step.get("major_problem"):
            self.send_message(COULD_NOT_LOAD)
            return
        data = self.file_contents(step)
        close_after = step.get("close_after", "")
        self.send_message(step["name"].encode("latin-1"))
        if close_after == "name":
            self.close()
            return
        self.send_message(step.get("length_text", str(len(data))).encode("latin-1"))
        if close_after == "length":
            self.close()
            return
        if digest_check:
            sent_digest = bytes.fromhex(step["digest_hex"]) if "digest_hex" in step else digest(data)
            self.send_message(sent_digest)
            answer = self.recv_message().decode("latin-1")
            self.report["answers_received"].append(answer)
            if "expect_answer" in step and answer != step["expect_answer"]:
                raise Mismatch("expected answer %r, got %r" % (step["expect_answer"], answer))
            if answer == "No":
                return
        if close_after == "contents_field":
            self.send_bytes(len(data).to_bytes(4, "little")[:2])
            self.close()
            return
        if close_after == "contents":
            self.send_bytes(len(data).to_bytes(4, "little") + data[: len(data) // 2])
            self.close()
            return
        self.send_message(data)
        acknowledgement = self.recv_message().decode("latin-1")
        self.report["answers_received"].append(acknowledgement)

    def step_recv_file(self, step, digest_check=None):
        if digest_check is None:
            digest_check = step.get("digest", False)
        name_bytes = self.recv_message()
        name = name_bytes.decode("latin-1")
        if COULD_NOT_LOAD in name_bytes:
            if not step.get("expect_major"):
                raise Mismatch("the sender could not load its file")
            return
        if step.get("expect_major"):
            raise Mismatch("expected the could-not-load text, got %r" % name)
        if "expect_name" in step and name != step["expect_name"]:
            raise Mismatch("expected name %r, got %r" % (step["expect_name"], name))
        path = self.local_path(name)
        length_text = self.recv_message().decode("latin-1")
        try:
            length = int(length_text)
        except ValueError:
            raise Mismatch("length text %r" % length_text)
        if digest_check:
            received_digest = self.recv_message()
            held = False
            if os.path.isfile(path):
                with open(path, "rb") as local:
                    held_data = local.read()
                held = len(held_data) == length and digest(held_data) == received_digest
            answer = "No" if held else "Yes"
            self.send_message(answer.encode("latin-1"))
            self.report["answers_sent"].append(answer)
            if held:
                return
        started = time.monotonic()
        data = self.recv_message()
        if len(data) != length:
            raise Mismatch("announced %d bytes, received %d" % (length, len(data)))
        seconds = max(time.monotonic() - started, 0.01)
        if step.get("store", True):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as target:
                target.write(data)
        self.report["files"].append({"name": name, "size": len(data), "sha256": hashlib.sha256(data).hexdigest()})
        acknowledgement = "Got It In %1.5f Seconds" % seconds
        self.send_message(acknowledgement.encode("latin-1"))
        self.report["answers_sent"].append(acknowledgement)

    def step_send_folder(self, step):
        folders = step.get("folders", [])
        files = step.get("files", [])
        self.send_message(step.get("count_text", str(len(folders))).encode("latin-1"))
        for folder in folders:
            self.send_message(folder.encode("latin-1"))
        self.send_message(step.get("file_count_text", str(len(files))).encode("latin-1"))
        for file_step in files:
            self.step_send_file(file_step, digest_check=True)

    def step_recv_folder(self, step):
        count_text = self.recv_message().decode("latin-1")
        folder_count = int(count_text.strip())
        for _ in range(folder_count):
            name = self.recv_message().decode("latin-1")
            os.makedirs(self.local_path(name), exist_ok=True)
            self.report["folders"].append(name)
        file_count = int(self.recv_message().decode("latin-1").strip())
        for _ in range(file_count):
            self.step_recv_file({}, digest_check=True)

    def step_raw(self, step):
        data = bytes.fromhex(step["hex"])
        start = 0
        for offset in step.get("split", []) + [len(data)]:
            self.send_bytes(data[start:offset])
            start = offset
            if offset < len(data):
                time.sleep(step.get("pause", 0.2))

    def step_expect_close(self, step):
        try:
            data = self.connection.recv(1)
        except ConnectionResetError:
            return  # closed with our data unread: a close all the same
        if data:
            raise Mismatch("expected the client to close, got %r" % data)

    def step_touch(self, step):
        with open(self.local_path(step["path"]), "wb"):
            pass

    def step_wait_file(self, step):
        path = self.local_path(step["path"])
        deadline = time.monotonic() + step.get("seconds", 1e9)
        while not os.path.exists(path) and time.monotonic() < deadline:
            readable, _, _ = select.select([self.connection], [], [], 0.05)
            if readable:
                try:
                    if not self.connection.recv(1, socket.MSG_PEEK):
                        return  # the client closed
                except OSError:
                    return
                time.sleep(0.05)  # data waits for a later step

    def step_seed(self, step):
        self.generator.seed(step["value"])
        self.scrambling = True  # for serve; the other steps say "scrambled" themselves

    def step_accept(self, step):
        self.close()
        self.scrambling = False
        self.connection, _ = self.listener.accept()
        self.report["connections"] += 1

    def serve_reply(self, text):
        payload = text.encode("latin-1")
        self.send_message(self.generator.run(payload) if self.scrambling else payload)

    def step_serve(self, step):
        seed_prefix = "Do it better, faster, stronger: "
        while True:
            try:
                payload = self.recv_message()
            except (Mismatch, OSError):
                return  # the client closed
            if self.scrambling:
                payload = self.generator.run(payload)
            text = payload.decode("latin-1")
            self.report["received_texts"].append(text)
            if text == "Goodbye.":
                self.close()
                return
            if not self.scrambling and text.startswith(seed_prefix):
                value = step.get("seed", 1)
                self.send_message(("%s %d" % (seed_prefix[:-1], value)).encode("latin-1"))
                self.generator.seed(value)
                self.scrambling = True
            elif text.startswith("Fall in: "):
                self.serve_reply("Reporting for Duty: " + step.get("name", "Host"))
            elif text.startswith("Sending File: "):
                self.serve_reply("Send Away")
                self.step_recv_file({})
            elif text.startswith("Getting File: "):
                name = text[len("Getting File: "):]
                try:
                    path = self.local_path(name)
                except Mismatch:
                    path = ""
                if path and os.path.isfile(path):
                    self.serve_reply("Sending: " + name)
                    destination = step.get("destinations", {}).get(name, name)
                    self.step_send_file({"name": destination, "path": name})
                else:
                    self.serve_reply("No File On Record.")
            elif text.startswith("Sending UID: "):
                number = text[len("Sending UID: "):]
                self.serve_reply(step.get("texts", {}).get(number, "Text " + number))
            else:
                self.serve_reply("Thanks.")

    def run(self, steps, listener):
        self.listener = listener
        self.connection, _ = listener.accept()
        self.report["connections"] += 1
        handlers = {
            "send": self.step_send,
            "expect": self.step_expect,
            "expect_raw": self.step_expect_raw,
            "seed": self.step_seed,
            "send_file": self.step_send_file,
            "recv_file": self.step_recv_file,
            "send_folder": self.step_send_folder,
            "recv_folder": self.step_recv_folder,
            "raw": self.step_raw,
            "sleep": lambda step: time.sleep(step["seconds"]),
            "touch": self.step_touch,
            "wait_file": self.step_wait_file,
            "close": lambda step: self.close(),
            "expect_close": self.step_expect_close,
            "accept": self.step_accept,
            "serve": self.step_serve,
        }
        for index, step in enumerate(steps):
            try:
                handlers[step["op"]](step)
            except Mismatch as problem:
                raise Mismatch("step %d (%s): %s" % (index, step["op"], problem))
            except OSError as problem:
                raise Mismatch("step %d (%s): %s" % (index, step["op"], problem))
        self.close()
        listener.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--report", required=True)
    parser.add_argument("--addend", type=int, required=True)
    parser.add_argument("--modulus", type=int, required=True)
    parser.add_argument("--multiplier", type=int, required=True)
    parser.add_argument("--time-limit", type=float, default=30.0)
    args = parser.parse_args()

    def expire(signum, frame):
        raise TimeLimit()

    signal.signal(signal.SIGALRM, expire)
    signal.setitimer(signal.ITIMER_REAL, args.time_limit)

    with open(args.script, encoding="utf-8") as script_file:
        steps = json.load(script_file)["steps"]
    host = Host(args)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    try:
        host.run(steps, listener)
        host.report["ok"] = True
    except Mismatch as problem:
        host.report["mismatch"] = str(problem)
    except TimeLimit:
        host.report["mismatch"] = "time limit reached"
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        host.close()
    with open(args.report, "w", encoding="utf-8") as report_file:
        json.dump(host.report, report_file, indent=1)
    return 0 if host.report["ok"] else 1


if __name__ == "__main__":
    sys.exit(main())
