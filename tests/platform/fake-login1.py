#!/usr/bin/env python3
# A stand-in for logind on a private bus (its address is the first argument):
# one session, "31", whose properties the test sets by lines on standard
# input: "LockedHint 1", "Active 0". Each change is announced as logind does,
# by PropertiesChanged with the new value; "Invalidate LockedHint" announces
# it without the value. Prints "ready" once it owns the name, "done" after
# each line.
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(sys.argv[1])
SESSION_PATH = '/org/freedesktop/login1/session/_331'
SESSION = 'org.freedesktop.login1.Session'


class Manager(dbus.service.Object):
    @dbus.service.method('org.freedesktop.login1.Manager', in_signature='s', out_signature='o')
    def GetSession(self, session_id):
        if session_id != '31':
            raise dbus.exceptions.DBusException('no session ' + session_id,
                                                name='org.freedesktop.login1.NoSuchSession')
        return dbus.ObjectPath(SESSION_PATH)

    @dbus.service.method('org.freedesktop.login1.Manager', in_signature='u', out_signature='o')
    def GetSessionByPID(self, pid):
        return dbus.ObjectPath(SESSION_PATH)


class Session(dbus.service.Object):
    def __init__(self, connection, path):
        super().__init__(connection, path)
        self.values = {'LockedHint': dbus.Boolean(False), 'Active': dbus.Boolean(True),
                       'Id': dbus.String('31')}

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        return self.values[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='s', out_signature='a{sv}')
    def GetAll(self, interface):
        return dbus.Dictionary(self.values, signature='sv')

    @dbus.service.signal(dbus.PROPERTIES_IFACE, signature='sa{sv}as')
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    def command(self, words):
        if words[0] == 'Invalidate':
            self.values[words[1]] = dbus.Boolean(words[2] == '1')
            self.PropertiesChanged(SESSION, dbus.Dictionary({}, signature='sv'),
                                   dbus.Array([words[1]], signature='s'))
        else:
            self.values[words[0]] = dbus.Boolean(words[1] == '1')
            self.PropertiesChanged(SESSION, dbus.Dictionary({words[0]: self.values[words[0]]}, signature='sv'),
                                   dbus.Array([], signature='s'))


manager = Manager(bus, '/org/freedesktop/login1')
session = Session(bus, SESSION_PATH)
name = dbus.service.BusName('org.freedesktop.login1', bus)
loop = GLib.MainLoop()


def line_arrived(source, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    session.command(line.split())
    print('done', flush=True)
    return True


GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, line_arrived)
print('ready', flush=True)
loop.run()
