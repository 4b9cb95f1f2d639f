"""Starts Orca the way /usr/bin/orca of its version does, in the same order of imports and steps, with two
differences. It skips that script's refusal to start, and its --replace, when the user has another process named
orca: parallel runs each have a screen reader of their own on their own bus, and no run may stop another's. Its debug
file is written line by line at the level of information, so that a test can read each utterance as soon as it is
said.

Usage: /usr/bin/python3 orca_run.py PREFS_DIR DEBUG_FILE
"""

import importlib.util
import os
import sys

from orca import orca_platform

PREFS_DIR, DEBUG_FILE = sys.argv[1], sys.argv[2]
MAJOR = int(orca_platform.version.split(".")[0])


def debug_to_file(debug):
    debug.debugLevel = debug.LEVEL_INFO
    if hasattr(debug, "eventDebugLevel"):
        debug.eventDebugLevel = debug.LEVEL_OFF
    debug.debugFile = open(DEBUG_FILE, "w", buffering=1, encoding="utf-8", errors="replace")


def orca_51_and_later():
    # The launcher imports these before anything else; the settings live in GSettings, the preferences folder is
    # the data folder's orca/, and the customizations run before Orca's main.
    from orca import debug, debugging_tools_manager, extension_loader, gsettings_registry  # noqa: F401
    from orca import messages, screen_reader_manager, speech_manager  # noqa: F401

    debug_to_file(debug)
    extensions = os.path.join(PREFS_DIR, "extensions")
    for folder in (PREFS_DIR, extensions, os.path.join(PREFS_DIR, "sounds")):
        os.makedirs(folder, exist_ok=True)
    found = importlib.util.spec_from_file_location("orca-customizations",
                                                   os.path.join(PREFS_DIR, "orca-customizations.py"))
    customizations = importlib.util.module_from_spec(found)
    found.loader.exec_module(customizations)
    extension_loader.get_loader().discover_and_load(extensions)
    from orca import orca  # as the launcher does: last, since its import pulls in every manager
    return orca.main()


def orca_48():
    # The launcher imports these first, activates the settings manager of its own module, and imports orca.orca only
    # at the end: importing it earlier ends in a circular import from Orca 51 on.
    from orca import debug, debugging_tools_manager, messages, script_manager, settings, settings_manager  # noqa: F401

    debug_to_file(debug)
    manager = settings_manager.get_manager()
    manager.activate(PREFS_DIR, {})
    sys.path.insert(0, manager.get_prefs_dir())
    from orca import orca
    return orca.main()


def orca_43():
    # The launcher imports orca.orca before the settings manager, which it gets from there.
    from orca import debug, messages, settings  # noqa: F401

    debug_to_file(debug)
    from orca import orca
    manager = orca.getSettingsManager()
    manager.activate(PREFS_DIR, {})
    sys.path.insert(0, manager.getPrefsDir())
    return orca.main()


if __name__ == "__main__":
    sys.exit(orca_51_and_later() if MAJOR >= 51 else orca_48() if MAJOR >= 48 else orca_43())
