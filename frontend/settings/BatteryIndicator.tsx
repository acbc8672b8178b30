// The battery's level or charging state: a glyph and a text in the level's colour.
import { ConnectModes } from '../device/types';
import { useAppTranslation } from '../state';
import { BatteryIcon } from './BatteryIcon';
import { batteryColor, batteryLevelBucket } from './batteryLevels';
import { ChargingIcon } from './ChargingIcon';

export interface BatteryIndicatorProps {
  /** percent of the last battery report */
  value: number;
  /** 1 while charging */
  charge_flag: number;
  mode: string;
}

export function BatteryIndicator({ value, charge_flag, mode }: BatteryIndicatorProps) {
  const { t } = useAppTranslation('');
  const color = batteryColor(value, mode);
  const wired = mode === ConnectModes.Wired;
  return (
    <div className="flex items-center gap-1" style={{ color }} data-testid="battery-indicator">
      {wired ? (
        <ChargingIcon width={24} height={24} data-glyph="charging" />
      ) : (
        <BatteryIcon value={value} color={color} size={24} data-glyph="battery" />
      )}
      <span className="text-sm font-medium" style={{ color }}>
        {charge_flag === 1 ? t('charging') : `${batteryLevelBucket(value)}%`}
      </span>
    </div>
  );
}
