#!/usr/bin/env python3
"""boardsim test end to end: the repo's scenarios pass; on the planted variant image only the steps
that should catch its change fail, at their file and line; the reports read by their real readers
(junitparser, prove, jsonschema); -j does not change the verdicts; a wait that can never hold ends at
its bound; and the bundle of a failure read by sigrok-cli, Chromium and sh.

Usage: scenario_runs_test.py BOARDSIM SOURCE_DIR SCRATCH_DIR"""
import glob
import json
import math
import os
import re
import shutil
import subprocess
import sys
import unittest

import jsonschema
import junitparser
import yaml

BOARDSIM, SOURCE, SCRATCH = sys.argv[1:4]
SCENARIOS = sorted(glob.glob(os.path.join(SOURCE, "scenarios", "*.yaml")))
TRIO = os.path.join(SOURCE, "scenarios", "trio-effects.yaml")
os.makedirs(SCRATCH, exist_ok=True)


def run(args, env=None, cwd=SOURCE):
    return subprocess.run([BOARDSIM, "test"] + args, cwd=cwd, capture_output=True, text=True,
                          env=dict(os.environ, **(env or {})), timeout=600)


def read(path):
    with open(path) as f:
        return f.read()


def line_of(path, text):
    """The line (from 1) of the file's only line holding `text`."""
    lines = [n for n, line in enumerate(read(path).splitlines(), 1) if text in line]
    assert len(lines) == 1, (path, text, lines)
    return lines[0]


def planted_variant_file():
    """trio-effects.yaml run on the variant image, every line where it was: only the image and the
    log's paths differ."""
    text = read(TRIO)
    image = os.path.join(SOURCE, "build", "firmware", "test-only", "trio-effects-variant.elf")
    text = text.replace("../build/firmware/trio-effects.elf", image)
    text = text.replace("../tests/golden/", os.path.join(SOURCE, "tests", "golden") + "/")
    path = os.path.join(SCRATCH, "variant.yaml")
    with open(path, "w") as f:
        f.write(text)
    return path


class RepoScenarios(unittest.TestCase):
    def test_pass_on_the_four_images_and_the_readers_agree(self):
        junit = os.path.join(SCRATCH, "repo.xml")
        tap = os.path.join(SCRATCH, "repo.tap")
        # Debian's prove (TAP::Harness 3.44) reads TAP up to version 13.
        r = run(SCENARIOS + ["-j", "2", "--junit", junit, "--tap", tap, "--tap-version", "13"])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(len(SCENARIOS), 4)
        xml = junitparser.JUnitXml.fromfile(junit)
        suites = list(xml)
        self.assertEqual([s.name for s in suites], SCENARIOS)
        for suite in suites:
            names = [s["name"] for s in yaml.safe_load(read(os.path.join(SOURCE, suite.name)))["scenarios"]]
            self.assertEqual([c.name for c in suite], names)
            for case in suite:
                self.assertTrue(case.is_passed, case.name)
        prove = subprocess.run(["prove", "--exec", "cat", tap], capture_output=True, text=True)
        self.assertEqual(prove.returncode, 0, prove.stdout + prove.stderr)

    def test_the_schema_takes_the_examples_and_refuses_planted_faults(self):
        schema = json.loads(read(os.path.join(SOURCE, "scenarios", "scenario.schema.json")))
        jsonschema.Draft202012Validator.check_schema(schema)
        validator = jsonschema.Draft202012Validator(schema)
        for path in SCENARIOS:
            errors = [e.message for e in validator.iter_errors(yaml.safe_load(read(path)))]
            self.assertEqual(errors, [], path)
        good = yaml.safe_load(read(os.path.join(SOURCE, "scenarios", "trio-white.yaml")))
        steps = good["scenarios"][0]["steps"]
        planted = {
            "an unknown key": dict(good, limts={"seconds": 1}),
            "an unknown step": dict(good, steps=[{"expect_colour": {"led": 1}}], scenarios=None),
            "a led that is not a number": {**good, "scenarios": [{"name": "x", "steps": [
                {"expect_led": {"led": "three", "red": 0}}]}]},
            "a time with an unknown unit": {**good, "scenarios": [{"name": "x", "steps": [
                {"run_to": {"time": "3 minutes"}}]}]},
            "a negative time": {**good, "scenarios": [{"name": "x", "steps": [{"run_to": {"time": -1}}]}]},
            "a step of two keys": {**good, "scenarios": [{"name": "x", "steps": [dict(steps[0], **steps[1])]}]},
            "a wait without its bound": {**good, "scenarios": [{"name": "x", "steps": [
                {"wait_until": {"led": 1, "red": 4}}]}]},
            "a fault --inject does not take": {**good, "scenarios": [{"name": "x", "inject": ["glitch"],
                                                                         "steps": steps}]},
            "a recovery bound on an unknown measure": {**good, "scenarios": [{"name": "x", "inject": [
                "brown-out:at=1s"], "steps": [{"expect_recovery": {"leds": 3}}]}]},
        }
        planted["an unknown step"].pop("scenarios")
        for what, document in planted.items():
            with self.subTest(what):
                self.assertFalse(validator.is_valid(document))

    def test_the_readme_example_is_a_scenario_the_tests_run(self):
        example = read(os.path.join(SOURCE, "scenarios", "trio-white.yaml"))
        readme = read(os.path.join(SOURCE, "README.md"))
        self.assertTrue("```yaml\n" + example + "```" in readme,
                        "README.md lacks scenarios/trio-white.yaml as a yaml block")


class PlantedVariant(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.file = planted_variant_file()
        cls.junit = os.path.join(SCRATCH, "variant.xml")
        cls.tap = os.path.join(SCRATCH, "variant.tap")
        cls.bundle = os.path.join(SCRATCH, "bundle")
        shutil.rmtree(cls.bundle, ignore_errors=True)
        cls.result = run([cls.file, "--junit", cls.junit, "--tap", cls.tap, "--tap-version", "13",
                          "--artifacts", cls.bundle],
                      env={"GITHUB_ACTIONS": "true"})
        # The steps that see the changed level of the green chase, and nothing else.
        cls.expected = {
            "the green chase's levels": line_of(cls.file, "expect_led: {led: 1, green: 1130}"),
            "one pass equals the golden log": line_of(cls.file, "expect_golden:"),
        }

    def test_only_the_steps_that_see_the_change_fail_at_their_line(self):
        self.assertEqual(self.result.returncode, 1, self.result.stdout + self.result.stderr)
        failed = {}
        for line in self.result.stdout.splitlines():
            m = re.match(r"  " + re.escape(self.file) + r":(\d+): ", line)
            if m:
                failed[line] = int(m.group(1))
        self.assertEqual(sorted(failed.values()), sorted(self.expected.values()), self.result.stdout)
        green = [l for l in failed if failed[l] == self.expected["the green chase's levels"]][0]
        self.assertIn("(frame 4421, effect ChasingEffect_Green)", green)
        self.assertIn("LED 1 expected green = 1130, got green 1131", green)
        golden = [l for l in failed if failed[l] == self.expected["one pass equals the golden log"]][0]
        self.assertIn("at frame 4421", golden)
        self.assertIn("LED 1 green 1131 (reference 1130)", golden)

    def test_junit_as_junitparser_reads_it(self):
        xml = junitparser.JUnitXml.fromfile(self.junit)
        (suite,) = list(xml)
        self.assertEqual(suite.name, self.file)
        self.assertEqual(suite.tests, len(yaml.safe_load(read(TRIO))["scenarios"]))
        self.assertEqual(suite.failures, 2)
        for case in suite:
            with self.subTest(case.name):
                self.assertEqual(case._elem.get("file"), self.file)
                if case.name not in self.expected:
                    self.assertTrue(case.is_passed)
                    continue
                self.assertFalse(case.is_passed)
                self.assertEqual(int(case._elem.get("line")), self.expected[case.name])
                (failure,) = case.result
                self.assertIsInstance(failure, junitparser.Failure)
                self.assertTrue(failure.message.startswith("expect_"), failure.message)
                self.assertIn(f"{self.file}:{self.expected[case.name]}: ", failure.text)

    def test_prove_reads_the_tap_and_fails(self):
        prove = subprocess.run(["prove", "--exec", "cat", self.tap], capture_output=True, text=True)
        self.assertNotEqual(prove.returncode, 0, prove.stdout)
        scenarios = len(yaml.safe_load(read(TRIO))["scenarios"])
        self.assertIn(f"Failed 2/{scenarios} subtests", prove.stdout + prove.stderr)

    def test_github_annotations_point_at_the_lines(self):
        annotations = [l for l in self.result.stdout.splitlines() if l.startswith("::error ")]
        lines = sorted(int(re.search(r",line=(\d+),", a).group(1)) for a in annotations)
        self.assertEqual(lines, sorted(self.expected.values()))
        for a in annotations:
            self.assertTrue(a.startswith("::error file=" + self.file.replace(":", "%3A") + ",line="), a)

    def test_jobs_do_not_change_the_verdicts_or_the_reports(self):
        outputs = []
        for jobs in ("1", "4"):
            junit = os.path.join(SCRATCH, f"jobs{jobs}.xml")
            r = run(SCENARIOS + [self.file, "-j", jobs, "--junit", junit])
            self.assertEqual(r.returncode, 1)
            outputs.append((r.stdout, read(junit)))
        self.assertEqual(outputs[0], outputs[1])

    def bundle_of(self, scenario):
        folders = glob.glob(os.path.join(self.bundle, "*"))
        self.assertEqual(len(folders), 2, folders)
        safe = re.sub(r"[^A-Za-z0-9._-]", "_", scenario)
        (folder,) = [f for f in folders if f.endswith("--" + safe)]
        return folder

    def test_the_vcd_window_decodes_to_the_frames_of_the_log(self):
        folder = self.bundle_of("the green chase's levels")
        start = float(re.search(r"starts at ([0-9.]+) s", read(os.path.join(folder, "failure.txt"))).group(1))
        frames = [json.loads(l) for l in read(os.path.join(folder, "frames.jsonl")).splitlines()]
        self.assertEqual(frames[-1]["index"], 4421)
        in_window = [f for f in frames if f["time_s"] > start + 1e-9]
        self.assertGreaterEqual(len(in_window), 2)
        decoded = subprocess.run(
            ["sigrok-cli", "-i", os.path.join(folder, "link.vcd"), "-I", "vcd:downsample=250",
             "-P", "spi:clk=shift_clock:mosi=data:cs=latch:wordsize=1", "-A", "spi=mosi-transfer"],
            capture_output=True, text=True, check=True).stdout.splitlines()
        self.assertEqual(len(decoded), len(in_window), decoded)
        for transfer, frame in zip(decoded, in_window):
            bits = [int(b, 16) for b in transfer.split(":", 1)[1].split()]
            # The frame's bits are the transfer's last ones (the 16-channel link clocks one more pulse
            # after each grayscale latch), the last channel first, each value's top bit first.
            count = 12 * len(frame["values"])
            self.assertGreaterEqual(len(bits), count)
            bits = bits[len(bits) - count:]
            words = [int("".join(map(str, bits[k:k + 12])), 2) for k in range(0, count, 12)]
            self.assertEqual(words, list(reversed(frame["values"])), frame["index"])
        gtkw = read(os.path.join(folder, "link.gtkw"))
        self.assertIn("link.vcd", gtkw)

    def test_chromium_opens_the_player_at_the_failing_frame(self):
        folder = self.bundle_of("the green chase's levels")
        redirect = read(os.path.join(folder, "at-failure.html"))
        (url,) = set(re.findall(r'url=(show\.html#t=[0-9.]+)"', redirect))
        chromium = os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
        self.assertTrue(chromium, "chromium is not installed (scripts/bootstrap.sh installs it)")
        home = os.path.join(SCRATCH, "chromium-home")
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(home)
        flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + os.path.join(home, "profile"),
                 "--dump-dom"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_CACHE_HOME=home + "/.cache")
        dom = subprocess.run([chromium] + flags + ["file://" + os.path.join(folder, url)],
                             capture_output=True, text=True, env=env, timeout=120).stdout
        body = re.search(r"<body([^>]*)>", dom).group(1)
        data = dict(re.findall(r'data-([a-z]+)="([^"]*)"', body))
        self.assertEqual(data.get("frame"), "4421", body)
        self.assertEqual(data.get("effect"), "ChasingEffect_Green")
        self.assertEqual(data.get("playing"), "false")

    def test_reproduce_sh_gives_the_same_failure(self):
        folder = self.bundle_of("one pass equals the golden log")
        again = subprocess.run(["sh", os.path.join(folder, "reproduce.sh")], capture_output=True, text=True,
                               timeout=600)
        self.assertEqual(again.returncode, 1, again.stderr)
        told = read(os.path.join(folder, "failure.txt")).splitlines()[0]
        self.assertIn("  " + told, again.stdout.splitlines())

    def test_the_debugger_opens_at_the_failing_step_with_the_run_behind_it(self):
        scenario = "the green chase's levels"
        boardsim = subprocess.Popen([BOARDSIM, "test", self.file, "--scenario", scenario, "--gdb", "0"],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            waiting = boardsim.stderr.readline()
            m = re.match(r"boardsim: waiting for gdb on 127\.0\.0\.1:(\d+), stopped at (.*):(\d+)$", waiting)
            self.assertTrue(m, waiting)
            self.assertEqual((m.group(2), int(m.group(3))), (self.file, self.expected[scenario]))
            script = os.path.join(SCRATCH, "at-failure.gdb")
            with open(script, "w") as f:
                f.write(f"target remote :{m.group(1)}\nprint GSdata[17]\nwatch GSdata[17]\nreverse-continue\n"
                        "bt 2\ndetach\n")
            image = os.path.join(SOURCE, "build", "firmware", "test-only", "trio-effects-variant.elf")
            told = subprocess.run(["gdb-multiarch", "-nx", "-batch", "-x", script, image], capture_output=True,
                                  text=True, timeout=300).stdout
            # Stopped at the latch the step looked at, the changed level in the buffer; back in the run
            # to the store that wrote it, in the green chase.
            self.assertIn("$1 = 1131", told)
            self.assertIn("Old value = 1131\nNew value = 0", told)
            self.assertRegex(told, r"in LED_Set \(Num=1, GS_Red=0, GS_Green=1131")
            self.assertIn("chase (pattern=...)", told)
            out, _ = boardsim.communicate(timeout=120)
        finally:
            boardsim.kill()
            boardsim.wait()
        self.assertEqual(boardsim.returncode, 1)
        self.assertIn(f"  {self.file}:{self.expected[scenario]}: expect_led LED 1 green = 1130", out)

    def test_a_golden_failure_is_shown_around_its_first_differing_frame(self):
        folder = self.bundle_of("one pass equals the golden log")
        frames = [json.loads(l)["index"] for l in read(os.path.join(folder, "frames.jsonl")).splitlines()]
        self.assertEqual(frames, list(range(4421 - 20, 4421 + 21)))
        # The failing frame's latch as the run logged it.
        latched = next(json.loads(l)["time_s"] for l in read(os.path.join(folder, "frames.jsonl")).splitlines()
                       if json.loads(l)["index"] == 4421)
        self.assertIn(f"about frame 4421, latched {latched:.9f} s", read(os.path.join(folder, "failure.txt")))
        # The page opens at the latch rounded up to the microsecond, never before it.
        self.assertIn(f"url=show.html#t={math.ceil(latched * 1e6) / 1e6:.6f}",
                      read(os.path.join(folder, "at-failure.html")))

    def test_the_timeline_marks_the_failure(self):
        folder = self.bundle_of("the green chase's levels")
        svg = read(os.path.join(folder, "timeline.svg"))
        line = self.expected["the green chase's levels"]
        failure = read(os.path.join(folder, "failure.txt"))
        latched = re.search(r"about frame \d+, latched ([\d.]+) s", failure).group(1)
        self.assertIn(f"failed: line {line} at {latched} s", svg)
        self.assertTrue(svg.rstrip().endswith("</svg>"))


class Bounds(unittest.TestCase):
    def test_a_wait_that_can_never_hold_ends_at_its_bound(self):
        image = os.path.join(SOURCE, "build", "firmware")
        # Each run stops at the first block at or after its bound: within a few cycles of it.
        cases = [
            ("its own bound", "trio-effects.elf", "limits: {seconds: 5}",
             "wait_until: {led: 0, blue: {at_least: 4096}, within: 0.5 s}",
             r"failed at 0\.6000\d\d s",
             r"did not hold by its bound, 0\.6000\d\d s: LED 0 expected blue ≥ 4096, got blue 0"),
            ("the file's limit", "trio-effects.elf", "limits: {seconds: 1}",
             "wait_until: {led: 0, blue: {at_least: 4096}, within: 30 s}",
             r"failed at 1\.0000\d\d s", r"did not hold by the file's limit of 1 s: "),
            ("an image that idles", "trio-white.elf", "limits: {seconds: 5}",
             "wait_until: {led: 0, red: 0, within: 2 s}",
             r"\(frame 1, effect main\)",
             r"can never hold, the image idles in a branch to itself at exit_loop \(before its bound, "
             r"2\.0069\d\d s\): LED 0 expected red = 0, got red 4000"),
        ]
        for what, elf, limits, step, when, detail in cases:
            with self.subTest(what):
                path = os.path.join(SCRATCH, "wait.yaml")
                with open(path, "w") as f:
                    f.write(f"image: {os.path.join(image, elf)}\n{limits}\nsteps:\n  - run_to: {{time: 0.1 s}}\n  - {step}\n")
                r = run([path])
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                (failure,) = [l for l in r.stdout.splitlines() if l.startswith("  " + path + ":5: wait_until")]
                self.assertRegex(failure, when)
                self.assertRegex(failure, detail)


class Bundle(unittest.TestCase):
    def test_two_scenarios_of_one_name_never_share_a_folder(self):
        image = os.path.join(SOURCE, "build", "firmware", "trio-white.elf")
        files = []
        for side in ("a", "b"):
            os.makedirs(os.path.join(SCRATCH, side), exist_ok=True)
            path = os.path.join(SCRATCH, side, "same.yaml")
            with open(path, "w") as f:
                f.write(f"image: {image}\nscenarios:\n  - name: dark\n    steps:\n      - run_to: idle\n"
                        "      - expect_led: {led: 0, red: 0}\n")
            files.append(path)
        bundle = os.path.join(SCRATCH, "same-bundle")
        shutil.rmtree(bundle, ignore_errors=True)
        r = run(files + ["--artifacts", bundle])
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        told = {name: read(os.path.join(bundle, name, "failure.txt")).split(":")[0]
                for name in sorted(os.listdir(bundle))}
        self.assertEqual(told, {"same--dark": files[0], "same--dark-2": files[1]})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
