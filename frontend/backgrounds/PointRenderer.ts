// A small WebGL renderer of point clouds: it owns the canvas in its holder, one shader program,
// named uniforms and vertex buffers, and a frame loop that draws every point once per frame.
// The scene gives it the shaders, the declarations and a resize callback that fills the buffers.
import { boxSize, detachCanvas, FILL_CANVAS, pixelSide, sceneEnv, type SceneEnv, type SceneOptions } from './surface';

export type UniformType = 'int' | 'float' | 'vec2' | 'vec3' | 'vec4' | 'mat4';
export type UniformValue = number | readonly number[];

export interface UniformDeclaration {
  type: UniformType;
  value: UniformValue;
}

export interface BufferDeclaration {
  /** Components per point. */
  size: number;
  data?: readonly number[];
}

export interface PointRendererOptions extends SceneOptions {
  vertex?: string;
  fragment?: string;
  uniforms?: Record<string, UniformDeclaration>;
  buffers?: Record<string, BufferDeclaration>;
  /** Called after every sizing with the CSS size, the pixel ratio and the renderer. */
  onResize?: (width: number, height: number, ratio: number, renderer: PointRenderer) => void;
}

interface Uniform {
  type: UniformType;
  value: UniformValue;
  location: WebGLUniformLocation | null;
}

interface Buffer {
  buffer: WebGLBuffer | null;
  size: number;
  data: readonly number[];
}

const FOV = Math.PI / 3;
const NEAR = 1;
const FAR = 10000;
/** How far the eye sits in front of the origin: the projection's w row is raised by this. */
const EYE_OFFSET = 100;

/** Perspective of 60° vertical field, near 1, far 10000, column order, elements 14 and 15 raised by 100. */
export function setProjection(aspect: number): number[] {
  const f = Math.tan(Math.PI / 2 - FOV / 2);
  const range = 1 / (NEAR - FAR);
  return [
    f / aspect, 0, 0, 0,
    0, f, 0, 0,
    0, 0, (NEAR + FAR) * range, -1,
    0, 0, NEAR * FAR * range * 2 + EYE_OFFSET, EYE_OFFSET,
  ];
}

export class PointRenderer {
  readonly canvas: HTMLCanvasElement;
  readonly gl: WebGLRenderingContext;
  program!: WebGLProgram;
  readonly uniforms: Record<string, Uniform> = {};
  readonly buffers: Record<string, Buffer> = {};
  width = 0;
  height = 0;
  aspect = 1;
  dpi = 1;
  requestId: number | null = null;
  /** Monotonic time of the first frame, 0 before it. */
  startTime = 0;
  readonly onResize: NonNullable<PointRendererOptions['onResize']>;
  private readonly env: SceneEnv;
  private hasStarted = false;
  /** Set between start and stop; a box without size keeps it set but requests no frames. */
  private active = false;
  private readonly tick = () => this.frame();
  private readonly resizeListener = () => this.resize();

  /**
   * Fails with "WebGL not supported", or the compile or link message; no loop then runs, the
   * WebGL context is released and the canvas is taken out of the holder again.
   */
  constructor(readonly holder: HTMLElement, options: PointRendererOptions = {}) {
    const o = { vertex: '', fragment: '', uniforms: {}, buffers: {}, onResize: () => {}, ...options };
    this.env = sceneEnv(options);
    this.onResize = o.onResize;
    this.canvas = document.createElement('canvas');
    Object.assign(this.canvas.style, FILL_CANVAS);
    this.canvas.setAttribute('aria-hidden', 'true');
    holder.appendChild(this.canvas);
    // No depth or stencil buffer: the points are blended without a depth test.
    const gl = this.canvas.getContext('webgl', { antialias: false, depth: false, stencil: false }) as WebGLRenderingContext | null;
    if (!gl) {
      detachCanvas(holder, this.canvas);
      throw new Error('WebGL not supported');
    }
    this.gl = gl;
    try {
      this.createProgram(o.vertex, o.fragment);
      this.createUniforms(o.uniforms);
      this.createBuffers(o.buffers);
      for (const [name, u] of Object.entries(o.uniforms)) this.setUniform(name, u.value);
    } catch (error) {
      // Contexts are few per page: one that cannot draw is given back at once.
      gl.getExtension('WEBGL_lose_context')?.loseContext();
      detachCanvas(holder, this.canvas);
      throw error;
    }
    this.resize();
    this.start();
  }

  compileShader(type: number, source: string): WebGLShader {
    const gl = this.gl;
    const shader = gl.createShader(type)!;
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
      const log = gl.getShaderInfoLog(shader);
      gl.deleteShader(shader);
      throw new Error(`Shader compile error: ${log}`);
    }
    return shader;
  }

  createProgram(vertex: string, fragment: string): void {
    const gl = this.gl;
    const vs = this.compileShader(gl.VERTEX_SHADER, vertex);
    const fs = this.compileShader(gl.FRAGMENT_SHADER, fragment);
    const program = gl.createProgram()!;
    gl.attachShader(program, vs);
    gl.attachShader(program, fs);
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      const log = gl.getProgramInfoLog(program);
      gl.deleteProgram(program);
      throw new Error(`Program link error: ${log}`);
    }
    gl.useProgram(program);
    // Additive blending without depth: points need no sorting.
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.SRC_ALPHA, gl.ONE);
    gl.disable(gl.DEPTH_TEST);
    gl.enable(gl.CULL_FACE);
    this.program = program;
  }

  createUniforms(declarations: Record<string, UniformDeclaration>): void {
    for (const [name, { type, value }] of Object.entries(declarations)) {
      this.uniforms[name] = { type, value, location: this.gl.getUniformLocation(this.program, `u_${name}`) };
    }
  }

  /** Stores and sends a declared uniform's value; an undeclared name is ignored. */
  setUniform(name: string, value: UniformValue): void {
    const u = this.uniforms[name];
    if (!u) return;
    u.value = value;
    const gl = this.gl;
    const v = typeof value === 'number' ? [value] : value;
    switch (u.type) {
      case 'int': gl.uniform1i(u.location, v[0]); break;
      case 'float': gl.uniform1f(u.location, v[0]); break;
      case 'vec2': gl.uniform2f(u.location, v[0], v[1]); break;
      case 'vec3': gl.uniform3f(u.location, v[0], v[1], v[2]); break;
      case 'vec4': gl.uniform4f(u.location, v[0], v[1], v[2], v[3]); break;
      case 'mat4': gl.uniformMatrix4fv(u.location, false, v.slice(0, 16)); break;
    }
  }

  createBuffers(declarations: Record<string, BufferDeclaration>): void {
    const gl = this.gl;
    for (const [name, { size, data }] of Object.entries(declarations)) {
      const buffer = gl.createBuffer();
      const attribute = gl.getAttribLocation(this.program, `a_${name}`);
      gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
      if (attribute >= 0) {
        gl.enableVertexAttribArray(attribute);
        gl.vertexAttribPointer(attribute, size, gl.FLOAT, false, 0, 0);
      }
      this.buffers[name] = { buffer, size, data: [] };
      if (data) this.setBuffer(name, data);
    }
  }

  /** Stores the data of a declared buffer and uploads it whole for static drawing. */
  setBuffer(name: string, data: readonly number[]): void {
    const b = this.buffers[name];
    if (!b) return;
    b.data = data;
    const gl = this.gl;
    gl.bindBuffer(gl.ARRAY_BUFFER, b.buffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(data), gl.STATIC_DRAW);
  }

  /** Sizes the canvas and viewport from the holder and lets the scene rebuild its buffers. */
  resize(): void {
    const { width, height } = boxSize(this.holder);
    this.width = width;
    this.height = height;
    this.aspect = width / Math.max(1, height);
    this.dpi = this.env.pixelRatio() || 1;
    const gl = this.gl;
    this.canvas.width = pixelSide(width * this.dpi);
    this.canvas.height = pixelSide(height * this.dpi);
    this.canvas.style.width = `${width}px`;
    this.canvas.style.height = `${height}px`;
    gl.viewport(0, 0, this.canvas.width, this.canvas.height);
    gl.clearColor(0, 0, 0, 0);
    this.setUniform('projection', setProjection(this.aspect));
    // A box without size shows nothing: the loop pauses and the scene keeps its last buffers
    // rather than build them for a degenerate shape.
    if (width < 1 || height < 1) {
      this.cancelFrame();
      return;
    }
    this.onResize(width, height, this.dpi, this);
    if (this.active && this.requestId === null) this.requestFrame();
  }

  /** Clears and draws the first `count` points. */
  draw(count: number): void {
    const gl = this.gl;
    gl.clear(gl.COLOR_BUFFER_BIT);
    if (count > 0) gl.drawArrays(gl.POINTS, 0, count);
  }

  private frame(): void {
    this.requestId = null;
    const now = this.env.now();
    if (!this.hasStarted) {
      this.hasStarted = true;
      this.startTime = now;
    }
    this.setUniform('time', (now - this.startTime) / 5000);
    this.draw((this.buffers.position?.data.length ?? 0) / 3);
    this.requestFrame();
  }

  private requestFrame(): void {
    this.requestId = this.env.frames.request(this.tick);
  }

  private cancelFrame(): void {
    if (this.requestId !== null) this.env.frames.cancel(this.requestId);
    this.requestId = null;
  }

  start(): void {
    this.stop();
    this.active = true;
    if (this.width >= 1 && this.height >= 1) this.requestFrame();
    window.addEventListener('resize', this.resizeListener);
  }

  stop(): void {
    this.active = false;
    this.cancelFrame();
    window.removeEventListener('resize', this.resizeListener);
  }

  /** Stops, frees the GPU objects and the context, and removes the canvas from the holder. */
  destroy(): void {
    this.stop();
    const gl = this.gl;
    for (const b of Object.values(this.buffers)) gl.deleteBuffer(b.buffer);
    gl.deleteProgram(this.program);
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    detachCanvas(this.holder, this.canvas);
  }
}
