"""The test build's host program (tests/e2e/kestrune_e2e_host) as the bench scripts drive it:
requests go in as JSON lines on its standard input, and each answer comes back as a line
"RESULT <id> <json>" among the other lines it prints."""
import json, os, subprocess, time


class HostProgram:
    def __init__(self, argv, home):
        env = dict(os.environ, HOME=home)
        env.pop("XDG_DATA_HOME", None)
        self.home = home
        self.started = time.time()
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, env=env)
        self.next = 0

    def line(self, prefix):
        while True:
            text = self.proc.stdout.readline()
            if not text:
                raise RuntimeError("program ended")
            if text.startswith(prefix):
                return text.rstrip("\n")

    def request(self, **fields):
        self.next += 1
        self.proc.stdin.write(json.dumps(dict(fields, id=self.next)) + "\n")
        self.proc.stdin.flush()
        return json.loads(self.line("RESULT %d " % self.next).split(" ", 2)[2])

    def close(self):
        self.proc.kill()
        self.proc.wait()
