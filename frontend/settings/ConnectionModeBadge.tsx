// The connection mode's icon and name, drawn from the mode alone.
import { useAppTranslation } from '../state';
import { getAssetBase } from '../platform';
import { modeIconFor } from './batteryLevels';

export function ConnectionModeBadge({ mode }: { mode: string }) {
  const { t } = useAppTranslation('');
  const icon = modeIconFor(mode);
  return (
    <div className="flex items-center gap-2" data-testid="connection-mode">
      <img src={`${getAssetBase()}${icon.image}`} alt={icon.alt} width={24} height={24} className="h-6 w-6" />
      <span className="text-sm font-medium text-white">{t(icon.labelKey)}</span>
    </div>
  );
}
