// A small element tree and its text form: one element per line, two-space indent,
// self-closing leaves, attributes in the order they were given.

export type XmlScalar = string | number | boolean;

export interface XmlNode {
  name: string;
  attributes: [string, XmlScalar][];
  children: XmlNode[];
}

export function xmlElement(
  name: string,
  attributes: [string, XmlScalar][] | Record<string, XmlScalar> = [],
  children: XmlNode[] = [],
): XmlNode {
  return {
    name,
    attributes: Array.isArray(attributes) ? attributes : Object.entries(attributes),
    children,
  };
}

/** An element whose only attribute is Value. */
export const xmlValue = (name: string, value: XmlScalar) => xmlElement(name, [['Value', value]]);

export function formatXmlNumber(value: number): string {
  if (!Number.isFinite(value)) return '0';
  if (Number.isInteger(value)) return String(value === 0 ? 0 : value);
  const rounded = Number(value.toFixed(6));
  return String(rounded === 0 ? 0 : rounded);
}

const ENTITIES: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&apos;',
};

export const escapeXml = (text: string) => text.replace(/[&<>"']/g, (c) => ENTITIES[c]);

function formatValue(value: XmlScalar): string {
  if (typeof value === 'boolean') return value ? 'true' : 'false';
  if (typeof value === 'number') return formatXmlNumber(value);
  return escapeXml(value);
}

function writeNode(node: XmlNode, depth: number, lines: string[]): void {
  const indent = '  '.repeat(depth);
  const attributes = node.attributes.map(([k, v]) => ` ${k}="${formatValue(v)}"`).join('');
  if (node.children.length === 0) {
    lines.push(`${indent}<${node.name}${attributes} />`);
    return;
  }
  lines.push(`${indent}<${node.name}${attributes}>`);
  for (const child of node.children) writeNode(child, depth + 1, lines);
  lines.push(`${indent}</${node.name}>`);
}

export function serializeXml(root: XmlNode): string {
  const lines = ['<?xml version="1.0" encoding="UTF-8"?>'];
  writeNode(root, 0, lines);
  return `${lines.join('\n')}\n`;
}
