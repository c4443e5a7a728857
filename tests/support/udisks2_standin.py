'''A stand-in for the udisks2 disk service, for tests.

Serves an ObjectManager with one Block object per entry of the "blocks"
parameter, each opening the image file it names for reading, and answers as
the real service does when it refuses. Parameters (JSON):

  blocks   list of {"name", "device", "image", "number", "label", "uuid", "type"}:
           "device" is what the programs ask for (a device node, or the image
           path itself), "number" its device number (0 when it has none)
  refusal  "" (open), "dismissed", "not-authorized", "busy" or "failed"; or
           "password": opens where polkit may ask (the password is taken as
           given), and refuses as obtainable without asking
           (auth.no_user_interaction)
  old      true: a udisks before 2.7.3, without OpenDevice (OpenForBackup only)
  hold     a file: an open answers once it exists (at most 20 s later), as
           when a person takes their time over the password dialog; the
           stand-in then writes "given" or "timed out" to that path + ".answer"
  ready    a file written once the service owns its name and has its objects
'''

import os
import time

import dbus

import dbusmock

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2'
IS_OBJECT_MANAGER = True
SYSTEM_BUS = True

BLOCK_IFACE = 'org.freedesktop.UDisks2.Block'
ERROR = 'org.freedesktop.UDisks2.Error.'

# What each refusal looks like on the bus: the error name and its message.
REFUSALS = {
    'dismissed': ('NotAuthorizedDismissed', 'The authentication dialog was dismissed'),
    'not-authorized': ('NotAuthorized', 'Not authorized to perform operation'),
    'busy': ('Failed', 'Error opening device: Device or resource busy'),
    'failed': ('Failed', 'Error opening device: No such device or address'),
}


def opener(image, refusal, hold):
    '''The body of OpenDevice/OpenForBackup: a descriptor of `image`, or the refusal.'''
    def open_image(*args):
        if hold:
            for _ in range(2000):
                if os.path.exists(hold):
                    break
                time.sleep(0.01)
            with open(hold + '.answer', 'w', encoding='utf-8') as answer:
                answer.write('given' if os.path.exists(hold) else 'timed out')
        may_ask = not args[-1].get('auth.no_user_interaction', False)
        if refusal == 'password' and not may_ask:
            raise dbus.exceptions.DBusException('Not authorized to perform operation',
                                                name=ERROR + 'NotAuthorizedCanObtain')
        if refusal and refusal != 'password':
            name, message = REFUSALS[refusal]
            raise dbus.exceptions.DBusException(message, name=ERROR + name)
        descriptor = os.open(image, os.O_RDONLY | os.O_CLOEXEC)
        try:
            return dbus.types.UnixFd(descriptor)
        finally:
            os.close(descriptor)
    return open_image


def load(mock, parameters):
    refusal = parameters.get('refusal', '')
    for block in parameters.get('blocks', []):
        path = MAIN_OBJ + '/block_devices/' + block['name']
        device = dbus.ByteArray(block['device'].encode() + b'\0')
        mock.AddObject(path, BLOCK_IFACE, {
            'Device': dbus.Array(device, signature='y'),
            'PreferredDevice': dbus.Array(device, signature='y'),
            'DeviceNumber': dbus.UInt64(block.get('number', 0)),
            'Size': dbus.UInt64(os.path.getsize(block['image'])),
            'ReadOnly': dbus.Boolean(False),
            'IdLabel': dbus.String(block.get('label', '')),
            'IdUUID': dbus.String(block.get('uuid', '')),
            'IdType': dbus.String(block.get('type', '')),
            'IdUsage': dbus.String('filesystem' if block.get('type') else ''),
        }, [])
        standin = dbusmock.get_object(path)
        open_image = opener(block['image'], refusal, parameters.get('hold', ''))
        if not parameters.get('old', False):
            standin.AddMethod(BLOCK_IFACE, 'OpenDevice', 'sa{sv}', 'h', open_image)
        standin.AddMethod(BLOCK_IFACE, 'OpenForBackup', 'a{sv}', 'h', open_image)
    if parameters.get('ready'):
        with open(parameters['ready'], 'w', encoding='utf-8') as ready:
            ready.write('ready\n')
