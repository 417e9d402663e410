#!/usr/bin/python3
"""The wheels workflow (.github/workflows/wheels.yml) and cibuildwheel's options in pyproject.toml build what the
README promises: Linux manylinux_2_28 on x86_64 and aarch64, macOS arm64 and x86_64, Windows AMD64, each wheel
installed and tested, every Linux wheel checked with auditwheel, on GitHub-hosted runner labels that exist, with the
exactness flags of plugins.mk for each compiler, and the release job waiting for the jobs whose files it attaches.
With action-validator on PATH (or in <tools-dir>), the workflow is also checked against GitHub's schema.

    test_wheels_workflow.py [tools-dir]
"""
import os
import re
import shutil
import subprocess
import sys

import yaml

try:
    import tomllib
except ImportError:  # Python < 3.11: Debian's python3-toml, or the line check below
    tomllib = None

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WORKFLOW = os.path.join(ROOT, ".github", "workflows", "wheels.yml")
# GitHub-hosted labels as of December 2026 (as tests/ci/test_workflow.sh lists them).
HOSTED = {"ubuntu-latest", "ubuntu-24.04", "ubuntu-22.04", "ubuntu-24.04-arm", "ubuntu-22.04-arm", "windows-latest",
          "windows-2025", "windows-2022", "windows-11-arm", "macos-latest", "macos-26", "macos-15", "macos-15-intel",
          "macos-14", "macos-26-intel"}
# platform: (runner label, cibuildwheel architecture)
PLATFORMS = {"linux-x86_64": ("ubuntu-24.04", "x86_64"), "linux-aarch64": ("ubuntu-24.04-arm", "aarch64"),
             "macos-arm64": ("macos-15", "arm64"), "macos-x86_64": ("macos-15-intel", "x86_64"),
             "windows-amd64": ("windows-2025", "AMD64")}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def main():
    with open(WORKFLOW) as f:
        text = f.read()
    workflow = yaml.safe_load(text)
    jobs = workflow["jobs"]
    wheels = jobs["wheels"]
    rows = wheels["strategy"]["matrix"]["include"]
    got = {row["platform"]: (row["os"], row["archs"]) for row in rows}
    check(got == PLATFORMS, f"the wheel matrix is {got}, not {PLATFORMS}")
    labels = {row["os"] for row in rows} | {job["runs-on"] for job in jobs.values() if "${{" not in job["runs-on"]}
    check(labels <= HOSTED, f"runner labels that are not GitHub-hosted: {sorted(labels - HOSTED)}")
    steps = wheels["steps"]
    build = [s for s in steps if str(s.get("uses", "")).startswith("pypa/cibuildwheel@")]
    check(len(build) == 1 and build[0].get("env", {}).get("CIBW_ARCHS") == "${{ matrix.archs }}",
          "one cibuildwheel step, building the row's architecture")
    audit = [s for s in steps if "auditwheel show" in s.get("run", "")]
    check(len(audit) == 1 and audit[0].get("if") == "runner.os == 'Linux'" and "manylinux_2_28_" in audit[0]["run"],
          "one step checks every Linux wheel with auditwheel against manylinux_2_28")
    # Current action majors (Node 24), not the Node 20 ones removed from the runners in 2026.
    for job in jobs.values():
        for step in job["steps"]:
            uses = step.get("uses", "")
            name, _, version = uses.partition("@")
            least = {"actions/checkout": 5, "actions/setup-python": 6, "actions/upload-artifact": 5,
                     "actions/download-artifact": 5, "pypa/cibuildwheel": 3}.get(name)
            if least is not None:
                major = int(re.match(r"v(\d+)", version).group(1))
                check(major >= least, f"{uses}: expected {name}@v{least} or later")
    release = jobs["release"]
    check(set(release["needs"]) == {"wheels", "sdist"} and release["if"] == "github.event_name == 'release'",
          "the release job waits for the wheels and the source distribution, on a release only")

    # cibuildwheel's options: the images, the tests against each installed wheel.
    with open(os.path.join(ROOT, "pyproject.toml"), "rb") as f:
        raw = f.read()
    if tomllib is not None:
        options = tomllib.loads(raw.decode())["tool"]["cibuildwheel"]
        linux = options["linux"]
        check(linux["manylinux-x86_64-image"] == linux["manylinux-aarch64-image"] == "manylinux_2_28",
              "the Linux wheels are built in the manylinux_2_28 images")
        check("tests/python" in options["test-command"] and "pytest" in options["test-requires"],
              "each wheel runs the Python tests")
        check("auditwheel repair" in linux["repair-wheel-command"], "the Linux wheels are repaired with auditwheel")
    # The exactness flags: setup.py takes plugins.mk's, the MSVC spelling for MSVC.
    with open(os.path.join(ROOT, "setup.py")) as f:
        setup = f.read()
    check('MK["FP_FLAGS_MSVC" if msvc else "FP_FLAGS"]' in setup and "ExactBuildExt" in setup,
          "setup.py gives each compiler plugins.mk's exactness flags")
    with open(os.path.join(ROOT, "plugins.mk")) as f:
        mk = f.read()
    check(re.search(r"^FP_FLAGS := -ffp-contract=off$", mk, re.M) and re.search(r"^FP_FLAGS_MSVC := /fp:precise$", mk,
                                                                                   re.M), "plugins.mk's flags")

    tools = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "tools", "node")
    validator = shutil.which("action-validator") or next(
        (p for p in [os.path.join(tools, "node_modules", ".bin", "action-validator")] if os.access(p, os.X_OK)), None)
    if validator:
        done = subprocess.run([validator, WORKFLOW], capture_output=True, text=True, timeout=120)
        check(done.returncode == 0, f"action-validator: {done.stdout}{done.stderr}")
    else:
        print("action-validator not found: the schema check was skipped (the MATLAB workflow's test installs it)")

    for failure in failures:
        print(f"FAIL: {failure}")
    print("the wheels workflow: " + ("FAILED" if failures else "every check passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
