#!/usr/bin/env python3
"""Writes a box scene document with ENTRIES boxes and as many protected users, or a document of
MODULES modules, most of them small ones, for timing the load per module.

    make_scene.py ENTRIES OUTPUT
    make_scene.py --modules MODULES OUTPUT

The document is laid out as the library saves it (two-blank indentation, no final newline), so
that a load and save of it gives back the same bytes. Besides the box module ("boxctl": every
third box hidden, users "user<N>" owning boxes "box<N>", the same users protected) it holds a
network module with ordinary rules and a func variable, and a device module with USB and network
card entries, so that every reading path of the document is taken. With --modules, the same three
modules (the box module without entries) come first, then small modules "m<N>" of one variable
each up to MODULES in all.
"""
import json
import sys


def box_module(entries):
    boxes = [
        {"username": f"user{i}", "box": f"box{i}", "hide": i % 3 == 0} for i in range(entries)
    ]
    users = [f"user{i}" for i in range(entries)]
    return {
        "type": "boxctl",
        "enabled": True,
        "interactive": "authorize",
        "modules": {},
        "rules": [],
        "variables": [
            {"name": "box_list", "value": {"type": "box", "value": boxes}},
            {"name": "user_protect", "value": {"type": "username", "value": users}},
        ],
        "addon": "",
    }


def net_module():
    rules = [
        {
            "operation": "allow" if i % 2 == 0 else "disallow",
            "user": "*",
            "subject": "*",
            "object": "tools",
            "object_type": "file",
            "permission": ["read", "exec"],
            "func": "if ($net) && check(@@hosts@@)",
            "eval_func": "",
        }
        for i in range(10)
    ]
    rules[0] = {"name": "first", **rules[0]}
    return {
        "type": "netctl",
        "enabled": True,
        "interactive": "notice",
        "modules": {},
        "rules": rules,
        "variables": [
            {"name": "tools", "value": {"type": "path", "value": ["/usr/bin/ping", "/usr/bin/ssh"]}},
            {"name": "ids", "value": {"type": "uid", "value": [0, 1000, -1]}},
            {"name": "hosts", "value": {"type": "func", "value": ["a", "b"]}},
            {"name": "label", "value": "network"},
            {"name": "limit", "value": 7},
            {"name": "strict", "value": False},
        ],
        "addon": "",
    }


def device_module():
    return {
        "type": "devctl",
        "enabled": False,
        "interactive": "disabled",
        "modules": {},
        "rules": [],
        "variables": [
            {
                "name": "usb",
                "value": {
                    "type": "pvid",
                    "value": [
                        {"usb_type": 1, "pid": 4660, "vid": 22136, "serial": "A1", "name": "key"},
                        {"usb_type": 2, "pid": 1, "vid": 2, "serial": None, "name": None},
                    ],
                },
            },
            {
                "name": "cards",
                "value": {
                    "type": "netcard",
                    "value": [
                        {"name": "wlan0", "netcard_type": "wireless_card"},
                        {"name": "eth0", "netcard_type": "netcard"},
                    ],
                },
            },
        ],
        "addon": "devices",
    }


def small_module(i):
    return {
        "type": "netctl",
        "enabled": i % 2 == 0,
        "interactive": "notice",
        "modules": {},
        "rules": [],
        "variables": [{"name": "label", "value": f"m{i}"}],
        "addon": "",
    }


def scene(entries):
    return {
        "scene": "qel_boxctl",
        "enabled": True,
        "addon": "",
        "priority": 5,
        "audit": False,
        "interactive": "disabled",
        "third_party": False,
        "version": 1,
        "modules": {
            "boxctl": box_module(entries),
            "net": net_module(),
            "dev": device_module(),
        },
    }


def module_scene(modules):
    document = scene(0)
    for i in range(modules - len(document["modules"])):
        document["modules"][f"m{i}"] = small_module(i)
    return document


def main():
    args = sys.argv[1:]
    if len(args) == 3 and args[0] == "--modules":
        document = module_scene(int(args[1]))
    elif len(args) == 2:
        document = scene(int(args[0]))
    else:
        sys.exit("usage: make_scene.py ENTRIES OUTPUT | make_scene.py --modules MODULES OUTPUT")
    with open(args[-1], "w", encoding="utf-8") as out:
        out.write(json.dumps(document, indent=2, ensure_ascii=False))


if __name__ == "__main__":
    main()
