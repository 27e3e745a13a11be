#!/usr/bin/env python3
"""The winget manifests of a release against its setup program.

  check_winget.py MANIFEST_DIR SETUP_EXE VERSION [INSTALLER_URL]

Checked: the three files of a multi-file manifest (version, installer,
default locale), schema 1.6.0, one identifier and version throughout; a
machine-wide nullsoft installer with the silent switch; the expected return
codes 3010 and 2 with their meaning; the installer's SHA256 equal to the setup
program's; its address (the one given, else an https address ending in the
setup program's name); the uninstall entry's DisplayVersion.
"""
import hashlib
import os
import sys

import yaml

from checklib import check, summary


def main():
    folder, setup, version = sys.argv[1:4]
    url = sys.argv[4] if len(sys.argv) > 4 else None
    ident = "Railmind.Railmind"
    files = {"version": ident + ".yaml", "installer": ident + ".installer.yaml",
             "defaultLocale": ident + ".locale.en-US.yaml"}
    check(sorted(os.listdir(folder)) == sorted(files.values()), "the three manifests and nothing else: %s"
          % sorted(os.listdir(folder)))
    docs = {}
    for kind, name in files.items():
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        check(text.startswith("# yaml-language-server: $schema=https://aka.ms/winget-manifest.%s.1.6.0.schema.json"
                              % kind), name + ": names its schema")
        doc = yaml.safe_load(text)
        docs[kind] = doc
        check(doc.get("ManifestType") == kind and doc.get("ManifestVersion") == "1.6.0",
              name + ": ManifestType %s, ManifestVersion 1.6.0" % kind)
        check(doc.get("PackageIdentifier") == ident, name + ": PackageIdentifier " + ident)
        check(str(doc.get("PackageVersion")) == version, name + ": PackageVersion " + version)
    if len(docs) != 3:
        return 1
    check(docs["version"].get("DefaultLocale") == docs["defaultLocale"].get("PackageLocale") == "en-US",
          "the default locale is en-US in both")
    for field in ("Publisher", "PackageName", "License", "ShortDescription"):
        check(bool(docs["defaultLocale"].get(field)), "default locale: " + field)

    inst = docs["installer"]
    check(inst.get("InstallerType") == "nullsoft", "installer: InstallerType nullsoft")
    check(inst.get("Scope") == "machine", "installer: Scope machine")
    switches = inst.get("InstallerSwitches") or {}
    check(switches.get("Silent") == "/S" and switches.get("SilentWithProgress") == "/S", "installer: silent switch /S")
    codes = {c.get("InstallerReturnCode"): c.get("ReturnResponse") for c in inst.get("ExpectedReturnCodes") or []}
    check(codes.get(3010) == "rebootRequiredToFinish", "installer: 3010 means a restart finishes it")
    check(codes.get(2) == "invalidParameter", "installer: 2 means a refused folder or option")
    entries = inst.get("AppsAndFeaturesEntries") or [{}]
    check(str(entries[0].get("DisplayVersion")) == version, "installer: the uninstall entry's DisplayVersion " + version)
    installers = inst.get("Installers") or []
    check(len(installers) == 1 and installers[0].get("Architecture") == "x86", "installer: one x86 installer")
    if installers:
        with open(setup, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest().upper()
        check(installers[0].get("InstallerSha256") == digest, "installer: SHA256 %s is the setup program's %s"
              % (installers[0].get("InstallerSha256"), digest))
        address = installers[0].get("InstallerUrl", "")
        if url is not None:
            check(address == url, "installer: InstallerUrl %s (given %s)" % (address, url))
        check(address.startswith("https://") and address.endswith("/" + os.path.basename(setup)),
              "installer: an https address of the setup program")
    return summary("winget manifests")


if __name__ == "__main__":
    sys.exit(main())
