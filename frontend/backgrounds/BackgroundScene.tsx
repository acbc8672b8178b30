// Picks the scene component of a background name; any unknown name shows the starry sky.
// Changing the name unmounts one scene and mounts the other.
import type { ComponentType } from 'react';
import { FireworksBackground } from './FireworksBackground';
import { JellyfishBackground } from './JellyfishBackground';
import { ParticleBackground } from './ParticleBackground';
import { SeaBackground } from './SeaBackground';
import { SnowBackground } from './SnowBackground';
import { StarryBackground } from './StarryBackground';

const SCENES: Record<string, ComponentType> = {
  starry: StarryBackground,
  jellyfish: JellyfishBackground,
  sea: SeaBackground,
  fireworks: FireworksBackground,
  particle: ParticleBackground,
  snow: SnowBackground,
};

export function sceneFor(name: string): ComponentType {
  return Object.hasOwn(SCENES, name) ? SCENES[name] : StarryBackground;
}

export function BackgroundScene({ name }: { name: string }) {
  const Scene = sceneFor(name);
  // Keyed by name so a change of background always restarts the scene.
  return <Scene key={name} />;
}
