"""Runs Orca as /usr/bin/orca does, with two differences. It skips that script's refusal to start, and its
--replace, when the user has another process named orca: parallel runs each have a screen reader of their own
on their own bus, and no run may stop another's. Its debug file is written line by line, so that a test can
read each utterance as soon as it is said.

Usage: /usr/bin/python3 orca_run.py PREFS_DIR DEBUG_FILE
"""

import sys

from orca import debug

debug.debugLevel = debug.LEVEL_INFO
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(sys.argv[2], "w", buffering=1, encoding="utf-8", errors="replace")

from orca import orca  # noqa: E402  (after the debug settings, which its import already uses)

try:
    # Orca 48: a module of its own, with names in snake case.
    from orca import settings_manager  # noqa: E402

    manager = settings_manager.get_manager()
    prefs_dir = manager.get_prefs_dir
except (ImportError, AttributeError):
    # Orca 43.
    manager = orca.getSettingsManager()
    prefs_dir = manager.getPrefsDir
manager.activate(sys.argv[1], {})
sys.path.insert(0, prefs_dir())
sys.exit(orca.main())
