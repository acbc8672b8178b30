// Passes the platform's HID connect and disconnect events to whoever wants them.
import { getHidBackend } from './hid-registry';
import type { HidConnectionEventLike, HidLikeDevice } from './types';

export type DeviceEventName = 'connect' | 'remove';
export type DeviceEventHandler = (device: HidLikeDevice) => void;

const registeredBackends = new WeakSet<object>();

export class DeviceMonitor {
  static _listeners: Record<DeviceEventName, DeviceEventHandler[]> = { connect: [], remove: [] };
  static shouldMonitor = false;
  static hasMonitored = false;

  /** Starts delivery; registers with the platform (the same two handlers each time, so once in effect). */
  static startMonitoring(): void {
    DeviceMonitor.shouldMonitor = true;
    const hid = getHidBackend();
    // Registered once per backend even if the backend does not fold repeated registrations.
    if (!DeviceMonitor.hasMonitored && hid && !registeredBackends.has(hid)) {
      registeredBackends.add(hid);
      hid.addEventListener('connect', DeviceMonitor.onConnect);
      hid.addEventListener('disconnect', DeviceMonitor.onDisconnect);
    }
  }

  /** Stops delivery to every caller's handlers; the platform registrations stay. */
  static stopMonitoring(): void {
    DeviceMonitor.shouldMonitor = false;
  }

  static on(event: DeviceEventName, handler: DeviceEventHandler): void {
    if (event !== 'connect' && event !== 'remove') return;
    DeviceMonitor._listeners[event].push(handler);
  }

  static off(event: DeviceEventName, handler: DeviceEventHandler): void {
    if (event !== 'connect' && event !== 'remove') return;
    DeviceMonitor._listeners[event] = DeviceMonitor._listeners[event].filter((h) => h !== handler);
  }

  static readonly onConnect = (event: HidConnectionEventLike): void => {
    if (DeviceMonitor.shouldMonitor) DeviceMonitor.notify('connect', event.device);
  };

  static readonly onDisconnect = (event: HidConnectionEventLike): void => {
    if (DeviceMonitor.shouldMonitor) DeviceMonitor.notify('remove', event.device);
  };

  private static notify(event: DeviceEventName, device: HidLikeDevice): void {
    for (const handler of DeviceMonitor._listeners[event].slice()) {
      try {
        handler(device);
      } catch (error) {
        console.error(`Device ${event} handler failed`, error);
      }
    }
  }
}
