"""Build backend of `pip install .`: configures and builds the module target with the project's
CMake build for the running interpreter, then packs the module into a wheel with its type stub:
pykivo_sdk.pyi beside the module (found by editors) and the same file as the stub-only package
pykivo_sdk-stubs (found by mypy, which reads stubs of installed single-file modules only there).

ZARN_BUILD_DIR names a build directory to use (an existing one is only brought up to date);
otherwise a temporary one is made and removed. Standard library only."""

import base64
import hashlib
import os
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

NAME = "pykivo_sdk"
VERSION = "0.26.0"
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _tag():
    interpreter = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{interpreter}-{interpreter}-{platform}"


def _metadata():
    return f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {VERSION}\nRequires-Python: >=3.8\n"


def _build_module(build_dir):
    """Builds the module in `build_dir`; returns the paths of the built extension and its stub."""
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.check_call(["cmake", "-S", SOURCE, "-B", build_dir, *generator, "-DCMAKE_BUILD_TYPE=Release",
                               f"-DPython3_EXECUTABLE={sys.executable}", "-DZARN_BUILD_TESTS=OFF",
                               "-DZARN_BUILD_BENCH=OFF", "-DZARN_BUILD_EXAMPLES=OFF"], stdout=sys.stderr)
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 2))
    subprocess.check_call(["cmake", "--build", build_dir, "--target", NAME, "-j", jobs], stdout=sys.stderr)
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    paths = [os.path.join(build_dir, "python", NAME + suffix), os.path.join(build_dir, "python", NAME + ".pyi")]
    for path in paths:
        if not os.path.exists(path):
            raise RuntimeError(f"the build made no {path}")
    return paths


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}\n"


def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    info = f"{NAME}-{VERSION}.dist-info"
    os.makedirs(os.path.join(metadata_directory, info), exist_ok=True)
    with open(os.path.join(metadata_directory, info, "METADATA"), "w") as f:
        f.write(_metadata())
    return info


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    given = os.environ.get("ZARN_BUILD_DIR")
    build_dir = given or tempfile.mkdtemp(prefix="zarn-wheel-")
    try:
        module, stub = _build_module(build_dir)
        stub_text = open(stub, "rb").read()
        wheel_name = f"{NAME}-{VERSION}-{_tag()}.whl"
        info = f"{NAME}-{VERSION}.dist-info"
        files = {
            os.path.basename(module): open(module, "rb").read(),
            os.path.basename(stub): stub_text,
            f"{NAME}-stubs/__init__.pyi": stub_text,
            f"{info}/METADATA": _metadata().encode(),
            f"{info}/WHEEL": (f"Wheel-Version: 1.0\nGenerator: zarn_build_backend\nRoot-Is-Purelib: false\n"
                              f"Tag: {_tag()}\n").encode(),
        }
        record = "".join(_record_line(n, d) for n, d in files.items()) + f"{info}/RECORD,,\n"
        with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w", zipfile.ZIP_DEFLATED,
                             compresslevel=1) as wheel:
            for name, data in files.items():
                wheel.writestr(name, data)
            wheel.writestr(f"{info}/RECORD", record)
        return wheel_name
    finally:
        if not given:
            shutil.rmtree(build_dir, ignore_errors=True)
