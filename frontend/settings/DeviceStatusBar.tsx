// Battery and connection mode of the connected mouse, from the shared state only.
import { useMouseContext } from '../state';
import { BatteryIndicator } from './BatteryIndicator';
import { ConnectionModeBadge } from './ConnectionModeBadge';

export function DeviceStatusBar() {
  const battery = useMouseContext((s) => s.battery);
  const chargeFlag = useMouseContext((s) => s.chargeFlag);
  const connectMode = useMouseContext((s) => s.connectMode);
  return (
    <div className="flex items-center gap-4" data-testid="device-status-bar">
      <BatteryIndicator value={battery} charge_flag={chargeFlag} mode={connectMode} />
      <ConnectionModeBadge mode={connectMode} />
    </div>
  );
}
