// The DPI slider between "(Slow)" and "(Fast)", with its track in the selected level's colour
// and labelled marks above it. Stateless: the page owns the value.
import { Slider } from '@mantine/core';
import type { DpiLevel, DpiRange } from './dpiLogic';

export interface DpiSliderProps {
  curDpiValue: number;
  selectedDpi: number;
  dpiGroups: DpiLevel[];
  dpiConfig: DpiRange;
  onDpiValueChanging(value: number): void;
  onDpiValueChange(value: number): void;
  slowText: string;
  fastText: string;
}

const FALLBACK_COLOR = '#0066FF';

/** Where a mark stands along the track, in percent. */
function markPercent(value: number, { min, max }: DpiRange): number {
  return max > min ? ((value - min) / (max - min)) * 100 : 0;
}

/** The labelled marks; a last mark that is neither the minimum nor the maximum gets no dot. */
function SliderMarks({ dpiConfig }: { dpiConfig: DpiRange }) {
  const marks = dpiConfig.sliderMarks ?? [];
  return (
    <div className="dpi-marks" aria-hidden>
      {marks.map((value, i) => {
        const last = i === marks.length - 1;
        const dot = !last || value === dpiConfig.min || value === dpiConfig.max;
        return (
          <div key={value} className="dpi-mark" style={{ left: `${markPercent(value, dpiConfig)}%` }}>
            <span className="dpi-mark-label" data-max={value === dpiConfig.max || undefined}>
              {value}
            </span>
            {dot && <span className="dpi-mark-dot" />}
          </div>
        );
      })}
    </div>
  );
}

export function DpiSlider(props: DpiSliderProps) {
  const { dpiConfig } = props;
  const color = props.dpiGroups[props.selectedDpi]?.dpiColor ?? FALLBACK_COLOR;
  return (
    <div className="dpi-slider-row">
      <span>{`（${props.slowText}）`}</span>
      <div className="dpi-slider-box">
        <SliderMarks dpiConfig={dpiConfig} />
        <Slider
          className="dpi-slider"
          value={props.curDpiValue}
          min={dpiConfig.min}
          max={dpiConfig.max}
          step={dpiConfig.dpi_step || 50}
          onChange={props.onDpiValueChanging}
          onChangeEnd={props.onDpiValueChange}
          label={null}
          size={24}
          thumbSize={24}
          radius="xl"
          color={color}
          thumbLabel="DPI"
          styles={{
            track: { '--slider-track-bg': '#d9d9d9' } as React.CSSProperties,
            bar: { backgroundColor: color },
            thumb: { backgroundColor: '#ffffff', borderWidth: 0 },
          }}
        />
      </div>
      <span>{`（${props.fastText}）`}</span>
    </div>
  );
}
