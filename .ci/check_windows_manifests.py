#!/usr/bin/env python3
"""Checks the Scoop and winget manifests that the Windows package target writes beside the
.zip: that they parse (JSON; YAML with the yaml module), hold the fields each tool needs,
name the version given, and give the SHA-256 of the .zip and a program that the .zip holds.

    check_windows_manifests.py BUILD_DIR VERSION
"""

import hashlib
import json
import os
import re
import sys
import urllib.parse
import zipfile

import yaml

FAILURES = []


def check(what, seen, expected):
    if seen != expected:
        FAILURES.append(f"{what}: {seen!r}, expected {expected!r}")


def check_url(what, url, ending=""):
    parts = urllib.parse.urlsplit(url if isinstance(url, str) else "")
    if parts.scheme != "https" or not parts.netloc or not parts.path.endswith(ending):
        FAILURES.append(f"{what}: {url!r} is not an https address ending in {ending!r}")


def check_scoop(path, version, zip_name, digest, members):
    with open(path, encoding="utf-8") as f:
        manifest = json.load(f)
    check("Scoop: version", manifest.get("version"), version)
    for key in ("description", "homepage", "license"):
        if not manifest.get(key):
            FAILURES.append(f"Scoop: no {key}")
    check_url("Scoop: homepage", manifest.get("homepage"))
    architectures = manifest.get("architecture", {})
    if not architectures:
        FAILURES.append("Scoop: no architecture with a download")
    bins = manifest.get("bin")
    bins = [bins] if isinstance(bins, str) else bins or []
    if not bins:
        FAILURES.append("Scoop: no bin")
    for name, download in architectures.items():
        check_url(f"Scoop: {name} url", download.get("url"), "/" + zip_name)
        check(f"Scoop: {name} hash", str(download.get("hash")).lower(), digest)
        folder = download.get("extract_dir", "")
        for program in bins:
            if f"{folder}/{program}".lstrip("/") not in members:
                FAILURES.append(f"Scoop: the zip holds no {program} in {folder!r}")


def check_winget(folder, version, zip_name, digest, members):
    manifests = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            manifest = yaml.safe_load(f)
        if not isinstance(manifest, dict):
            FAILURES.append(f"winget: {name} is not a mapping")
            continue
        manifests[manifest.get("ManifestType")] = (name, manifest)
    kinds = sorted(manifests, key=str)
    if kinds != ["defaultLocale", "installer", "version"]:
        FAILURES.append(f"winget: manifests of the types {kinds}, not a version, an installer"
                        " and a default locale one")
        return
    identifier = manifests["version"][1].get("PackageIdentifier", "")
    segment = r"[^.\s\\/:*?\"<>|\x01-\x1f]{1,32}"
    if not re.fullmatch(rf"{segment}(\.{segment}){{1,7}}", identifier):
        FAILURES.append(f"winget: {identifier!r} is not a package identifier")
    suffixes = {"version": ".yaml", "installer": ".installer.yaml"}
    locale = manifests["defaultLocale"][1].get("PackageLocale")
    suffixes["defaultLocale"] = f".locale.{locale}.yaml"
    for kind, (name, manifest) in manifests.items():
        check(f"winget: the file name of the {kind} manifest", name, identifier + suffixes[kind])
        check(f"winget: {name} PackageIdentifier", manifest.get("PackageIdentifier"), identifier)
        check(f"winget: {name} PackageVersion", manifest.get("PackageVersion"), version)
        check(f"winget: {name} ManifestVersion",
              manifest.get("ManifestVersion"), manifests["version"][1].get("ManifestVersion"))
    if not re.fullmatch(r"\d+\.\d+\.\d+", str(manifests["version"][1].get("ManifestVersion"))):
        FAILURES.append("winget: no ManifestVersion of the form N.N.N")
    check("winget: DefaultLocale", manifests["version"][1].get("DefaultLocale"), locale)

    localized = manifests["defaultLocale"][1]
    for key in ("Publisher", "PackageName", "License", "ShortDescription"):
        if not localized.get(key):
            FAILURES.append(f"winget: the default locale has no {key}")

    installer = manifests["installer"][1]
    check("winget: InstallerType", installer.get("InstallerType"), "zip")
    check("winget: NestedInstallerType", installer.get("NestedInstallerType"), "portable")
    nested = installer.get("NestedInstallerFiles") or []
    if not nested:
        FAILURES.append("winget: no NestedInstallerFiles")
    for entry in nested:
        path = str(entry.get("RelativeFilePath")).replace("\\", "/")
        if path not in members:
            FAILURES.append(f"winget: the zip holds no {path}")
    installers = installer.get("Installers") or []
    if not installers:
        FAILURES.append("winget: no Installers")
    for entry in installers:
        if entry.get("Architecture") not in ("x86", "x64", "arm", "arm64", "neutral"):
            FAILURES.append(f"winget: {entry.get('Architecture')!r} is no architecture")
        check_url("winget: InstallerUrl", entry.get("InstallerUrl"), "/" + zip_name)
        check("winget: InstallerSha256", str(entry.get("InstallerSha256")).lower(), digest)


def main():
    build, version = sys.argv[1:3]
    zip_name = f"splyx-{version}-windows-x86_64.zip"
    with open(os.path.join(build, zip_name), "rb") as f:
        data = f.read()
    digest = hashlib.sha256(data).hexdigest()
    with zipfile.ZipFile(os.path.join(build, zip_name)) as package:
        members = set(package.namelist())
    check_scoop(os.path.join(build, "scoop", "splyx.json"), version, zip_name, digest, members)
    check_winget(os.path.join(build, "winget"), version, zip_name, digest, members)
    for failure in FAILURES:
        print(f"FAIL: {failure}")
    if FAILURES:
        sys.exit(1)
    print(f"the Scoop and winget manifests name {zip_name}, SHA-256 {digest}")


if __name__ == "__main__":
    main()
