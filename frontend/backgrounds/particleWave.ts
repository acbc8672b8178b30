// The particle wave: a wide grid of coloured points seen in perspective from slightly above,
// rippling in two crossing waves. The grid is built on the CPU once per resize; the wave itself
// is computed per point in the vertex stage from the elapsed time.
import { PointRenderer, type PointRendererOptions } from './PointRenderer';
import type { SceneOptions } from './surface';

export const VERTEX_SHADER = `
precision highp float;
#define PI 3.1415926535897932384626433832795
attribute vec3 a_position;
attribute vec4 a_color;
uniform float u_time;
uniform float u_size;
uniform float u_speed;
uniform vec3 u_field;
uniform mat4 u_projection;
varying vec4 v_color;
void main() {
  vec3 p = a_position;
  float t = u_time * u_speed;
  p.y += (cos(p.x / u_field.x * PI * 8.0 + t) + sin(p.z / u_field.z * PI * 8.0 + t)) * u_field.y;
  gl_Position = u_projection * vec4(p, 1.0);
  gl_PointSize = (u_size / gl_Position.w) * 100.0;
  v_color = a_color;
}
`;

export const FRAGMENT_SHADER = `
precision highp float;
varying vec4 v_color;
void main() {
  gl_FragColor = v_color;
}
`;

const STEP = 5;
const DEPTH = 400;
const ROWS = DEPTH / STEP;
const AMPLITUDE = 3;
/** The window the grid is drawn for; a box lower than it gets no more points than it. */
const FULL_WIDTH = 1530;
const FULL_HEIGHT = 865;
/** Points of the grid of a 1530 x 865 box: 142 columns of 80. */
export const MAX_POINTS = Math.ceil(((FULL_WIDTH / FULL_HEIGHT) * 400) / STEP) * ROWS;

export interface WaveGrid {
  /** Grid width in world units. */
  width: number;
  positions: number[];
  colors: number[];
}

/**
 * The point grid for a box of w × h: as wide as the box's shape asks (400 units per height),
 * 400 deep in rows 5 apart, 30 below the eye, green at the left to blue at the right,
 * transparent at the far row. A box of height 0 counts as height 1.
 * The width grows as the box gets lower, and with it the columns 5 apart: a box lower than
 * 865 px that would have more points than the 1530 x 865 grid gets that grid's 142 columns,
 * spread evenly over its width, so that a window docked short does not take millions of points.
 */
export function buildWaveGrid(w: number, h: number): WaveGrid {
  const width = (w / Math.max(1, h)) * 400;
  let columns = Math.ceil(width / STEP);
  let step = STEP;
  if (h < FULL_HEIGHT && columns * ROWS > MAX_POINTS) {
    columns = MAX_POINTS / ROWS;
    step = width / columns;
  }
  const positions: number[] = [];
  const colors: number[] = [];
  for (let c = 0; c < columns; c++) {
    const i = c * step;
    for (let j = 0; j < DEPTH; j += STEP) {
      positions.push(-width / 2 + i, -30, -200 + j);
      colors.push(0, 1 - i / width, 0.5 + 0.5 * (i / width), j / DEPTH);
    }
  }
  return { width, positions, colors };
}

/** Point size factor for a box h CSS px high at pixel ratio r. */
export function wavePointSize(h: number, ratio: number): number {
  return (h / 400) * 2.5 * ratio;
}

export function particleWaveOptions(options: SceneOptions = {}): PointRendererOptions {
  return {
    ...options,
    vertex: VERTEX_SHADER,
    fragment: FRAGMENT_SHADER,
    uniforms: {
      time: { type: 'float', value: 0 },
      size: { type: 'float', value: 2.5 },
      speed: { type: 'float', value: 5 },
      field: { type: 'vec3', value: [0, 0, 0] },
      projection: { type: 'mat4', value: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1] },
    },
    buffers: { position: { size: 3 }, color: { size: 4 } },
    onResize(w, h, ratio, renderer) {
      const grid = buildWaveGrid(w, h);
      renderer.setUniform('field', [grid.width, AMPLITUDE, DEPTH]);
      renderer.setBuffer('position', grid.positions);
      renderer.setBuffer('color', grid.colors);
      renderer.setUniform('size', wavePointSize(h, ratio));
    },
  };
}

/** Starts the particle wave in the box; fails as the renderer does when WebGL is missing. */
export function makeParticleWave(box: HTMLElement, options: SceneOptions = {}): PointRenderer {
  return new PointRenderer(box, particleWaveOptions(options));
}
