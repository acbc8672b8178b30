// A fault while one screen renders stays inside that screen: instead of a blank window it shows
// a short message with the way back to the home page, and the fault goes to the console.
import { Component, type CSSProperties, type ErrorInfo, type ReactNode } from 'react';
import { leaveDevicePage } from '../settings/DevicePageHeader';
import { useAppTranslation, useMouseStore } from '../state';
import { getQueryParam } from '../platform';

export interface ScreenBoundaryProps {
  /** which screen this is, for the console line */
  name: string;
  children?: ReactNode;
}

interface ScreenBoundaryState {
  failed: boolean;
}

const faultStyle: CSSProperties = {
  height: '100%',
  minHeight: 120,
  display: 'flex',
  flexDirection: 'column',
  alignItems: 'center',
  justifyContent: 'center',
  gap: 16,
  padding: 24,
  textAlign: 'center',
  color: '#ffffff',
  fontSize: 14,
};

const buttonStyle: CSSProperties = {
  height: 36,
  padding: '0 16px',
  borderRadius: 8,
  border: 'none',
  background: '#006bee',
  color: '#ffffff',
  fontSize: 14,
  cursor: 'pointer',
};

/** The fault's message and the button that leaves for the home page (and tries the screen again). */
function ScreenFault({ onHome }: { onHome(): void }) {
  const { t } = useAppTranslation('');
  const store = useMouseStore();
  const home = () => {
    const state = store?.getState();
    if (state && getQueryParam('productName')) leaveDevicePage(state);
    onHome();
  };
  return (
    <div role="alert" style={faultStyle} data-testid="screen-fault">
      <div>{t('screenFault')}</div>
      <button type="button" style={buttonStyle} onClick={home} data-testid="screen-fault-home">
        {t('myEquipment')}
      </button>
    </div>
  );
}

export class ScreenBoundary extends Component<ScreenBoundaryProps, ScreenBoundaryState> {
  override state: ScreenBoundaryState = { failed: false };

  static getDerivedStateFromError(): ScreenBoundaryState {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`screen "${this.props.name}" failed:`, error, info.componentStack);
  }

  override render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return <ScreenFault onHome={() => this.setState({ failed: false })} />;
  }
}
