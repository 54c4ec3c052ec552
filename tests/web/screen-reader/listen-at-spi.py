# What a screen reader hears from the browsers: the AT-SPI events it speaks from, one JSON line
# each on standard output, as they come: text inserted and deleted (with the text and where),
# children added and removed, names changed and focus (each with whether the object is in a web
# page, not in the browser's own window), and announcements.
# Usage: python3 listen-at-spi.py
import json
import sys

import pyatspi

EVENTS = ['object:text-changed', 'object:children-changed', 'object:property-change:accessible-name',
          'object:state-changed:focused', 'object:announcement']


def described(accessible):
    try:
        return {'role': accessible.getRoleName(), 'name': accessible.name}
    except Exception:  # gone since the event
        return {}


def in_a_page(accessible):
    try:
        while accessible is not None:
            if accessible.getRoleName() in ('document web', 'document frame'):
                return True
            accessible = accessible.parent
    except Exception:  # gone since the event
        pass
    return False


def heard(event):
    record = {'type': event.type, 'detail1': event.detail1, 'detail2': event.detail2,
              'source': described(event.source)}
    if event.type.startswith(('object:state-changed:focused', 'object:property-change:accessible-name')):
        record['source']['inPage'] = in_a_page(event.source)
    if isinstance(event.any_data, str):
        record['text'] = event.any_data
    print(json.dumps(record), flush=True)


pyatspi.Registry.registerEventListener(heard, *EVENTS)
print(json.dumps({'type': 'listening'}), flush=True)
sys.stdout.flush()
pyatspi.Registry.start()
