#!/usr/bin/env python3
"""The administrative templates against the program's settings table.

  check_admx.py SETTINGS_TABLE_PROGRAM [COMMAND TO START IT...]

The program prints the table the program reads its settings by (one line per
setting: name, kind, min, max, default, policy key, settings key). Checked:
both files are well-formed (xmllint); there is exactly one Machine policy per
setting and no other, under the policy key the program reads, with the value
name, kind and range the program takes (a number: a decimal element Min to Max,
disabled writing 0; on/off: enabled 1, disabled 0); its explanation names the
range; every string and presentation the ADMX names is in the ADML, and each
presentation shows exactly its policy's elements.
"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ADMX = os.path.join(ROOT, "packaging", "windows", "Railmind.admx")
ADML = os.path.join(ROOT, "packaging", "windows", "en-US", "Railmind.adml")
NS = {"p": "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"}

from checklib import check, summary


def decimal_value(node):
    """The number of a <value><decimal value=N/></value>-like node, or None."""
    if node is None:
        return None
    d = node.find("p:decimal", NS)
    return d.get("value") if d is not None else None


def main():
    table = subprocess.run(sys.argv[1:], check=True, capture_output=True, text=True).stdout
    rows = [line.split("\t") for line in table.splitlines() if line]
    check(len(rows) > 0, "the settings table has rows (%d)" % len(rows))

    lint = subprocess.run(["xmllint", "--noout", ADMX, ADML], capture_output=True, text=True)
    check(lint.returncode == 0, "both files are well-formed XML " + lint.stderr.strip())
    admx = ET.parse(ADMX).getroot()
    adml = ET.parse(ADML).getroot()

    strings = {s.get("id"): (s.text or "") for s in adml.iterfind(".//p:stringTable/p:string", NS)}
    presentations = {p.get("id"): p for p in adml.iterfind(".//p:presentationTable/p:presentation", NS)}
    categories = {c.get("name") for c in admx.iterfind(".//p:categories/p:category", NS)}
    supported = {d.get("name") for d in admx.iterfind(".//p:supportedOn/p:definitions/p:definition", NS)}

    # Every $(string.X) and $(presentation.X) of the ADMX is in the ADML.
    text = open(ADMX, encoding="utf-8").read()
    for kind, name in re.findall(r"\$\((string|presentation)\.([^)]*)\)", text):
        table_of = strings if kind == "string" else presentations
        check(name in table_of, "the ADML holds %s %s" % (kind, name))

    policies = {p.get("name"): p for p in admx.iterfind(".//p:policies/p:policy", NS)}
    names = [r[0] for r in rows]
    check(sorted(policies) == sorted(names),
          "one policy per setting and no other (policies %s, settings %s)" % (sorted(policies), sorted(names)))

    for name, kind, low, high, _default, policy_key, _settings_key in rows:
        policy = policies.get(name)
        if policy is None:
            continue
        where = "policy %s: " % name
        check(policy.get("class") == "Machine", where + "a machine policy")
        check(policy.get("key") == policy_key, where + "key %s (the program reads %s)" % (policy.get("key"), policy_key))
        parent = policy.find("p:parentCategory", NS)
        check(parent is not None and parent.get("ref") in categories, where + "in the Railmind category")
        sup = policy.find("p:supportedOn", NS)
        check(sup is not None and sup.get("ref") in supported, where + "names what it is supported on")
        explain = strings.get(re.sub(r"^\$\(string\.(.*)\)$", r"\1", policy.get("explainText", "")), "")
        if kind == "number":
            decimals = policy.findall("p:elements/p:decimal", NS)
            ok = len(decimals) == 1
            check(ok, where + "one decimal element")
            if not ok:
                continue
            d = decimals[0]
            check(d.get("valueName") == name and d.get("key") in (None, policy_key),
                  where + "the number is the value %s under the policy key" % name)
            check((d.get("minValue"), d.get("maxValue")) == (low, high),
                  where + "range %s to %s (the program takes %s to %s)" % (d.get("minValue"), d.get("maxValue"),
                                                                          low, high))
            check(d.get("storeAsText") in (None, "false"), where + "stored as a REG_DWORD")
            items = policy.findall("p:disabledList/p:item", NS)
            check(len(items) == 1 and items[0].get("valueName") == name and
                  items[0].get("key") in (None, policy_key) and decimal_value(items[0].find("p:value", NS)) == "0",
                  where + "disabled writes %s = 0 (off by policy)" % name)
            check("%s to %s" % (low, high) in explain, where + "the explanation names the range %s to %s" % (low, high))
            pres = presentations.get(re.sub(r"^\$\(presentation\.(.*)\)$", r"\1", policy.get("presentation", "")))
            refs = [c.get("refId") for c in list(pres)] if pres is not None else []
            check(refs == [d.get("id")], where + "its presentation shows its element (%s)" % refs)
            box = pres.find("p:decimalTextBox", NS) if pres is not None else None
            if box is not None and box.get("defaultValue") is not None:
                check(int(low) <= int(box.get("defaultValue")) <= int(high), where + "the box's default is in range")
        else:
            check(policy.get("valueName") == name, where + "the value %s" % name)
            check(decimal_value(policy.find("p:enabledValue", NS)) == "1", where + "enabled writes 1")
            check(decimal_value(policy.find("p:disabledValue", NS)) == "0", where + "disabled writes 0")
            check(policy.find("p:elements", NS) is None, where + "no other element")

    return summary("administrative templates")


if __name__ == "__main__":
    sys.exit(main())
