// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../locales/i18n';
import { MouseContextProvider } from '../state';
import { testStore } from '../state/testDeps';
import { MousePicture, TiltCard, tiltTransform } from './MousePicture';

afterEach(cleanup);

describe('tiltTransform', () => {
  const rect = { left: 100, top: 50, width: 252, height: 476 };
  it.each([
    [226, 288, 10, 'rotateY(0deg) rotateX(0deg)'],
    [352, 526, 10, 'rotateY(12.6deg) rotateX(23.8deg)'],
    [100, 50, 10, 'rotateY(-12.6deg) rotateX(-23.8deg)'],
    [231, 291, 4, 'rotateY(1.25deg) rotateX(0.75deg)'],
  ])('pointer at (%d, %d) with divisor %d', (x, y, value, text) => {
    expect(tiltTransform(rect, x, y, value)).toBe(text);
  });
});

describe('TiltCard and MousePicture', () => {
  it('tilts under the pointer and lies flat again when it leaves', () => {
    render(<TiltCard>inside</TiltCard>);
    const card = screen.getByTestId('tilt-card');
    card.getBoundingClientRect = () => ({ left: 0, top: 0, width: 100, height: 200 }) as DOMRect;
    fireEvent.pointerMove(card, { clientX: 100, clientY: 0 });
    expect(card.style.transform).toBe('rotateY(5deg) rotateX(-10deg)');
    fireEvent.pointerLeave(card);
    expect(card.style.transform).toBe('rotateY(0deg) rotateX(0deg)');
  });

  it('shows the product picture in its 252 x 476 box', () => {
    render(
      <MouseContextProvider store={testStore()}>
        <MousePicture />
      </MouseContextProvider>,
    );
    const img = screen.getByAltText('Mouse Body');
    expect(img).toHaveClass('mouse_body');
    expect(img.getAttribute('src')).toMatch(/\/products\/mouse\.png$/);
    const box = img.parentElement!;
    expect(box).toHaveClass('r5_mouse_box');
    expect([box.style.width, box.style.height]).toEqual(['252px', '476px']);
  });
});
