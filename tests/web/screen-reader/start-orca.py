# Debian's Orca, started as /usr/bin/orca starts it, but under a process name of its own and
# without its look for other copies: Orca refuses to start beside any process of its user named
# "orca" (and, told to replace them, kills them), so this copy neither waits for nor touches an
# Orca of the machine's. It speaks through the D-Bus session and X display it is given, with
# the preferences in PREFS_FOLDER, and writes every utterance to DEBUG_FILE ("SPEECH OUTPUT").
# Usage: python3 start-orca.py PROCESS_NAME DEBUG_FILE PREFS_FOLDER
import ctypes
import sys

process_name, debug_file, prefs_folder = sys.argv[1:4]
sys.argv[1:] = []
libc = ctypes.CDLL('libc.so.6')
libc.prctl(15, ctypes.create_string_buffer(process_name.encode()[:15]), 0, 0, 0)  # PR_SET_NAME

from orca import debug  # noqa: E402  (after the name is set, as Orca's own launcher does)

debug.debugLevel = debug.LEVEL_INFO
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(debug_file, 'w', buffering=1)

from orca import orca  # noqa: E402

manager = orca.getSettingsManager()
manager.activate(prefs_folder, {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
