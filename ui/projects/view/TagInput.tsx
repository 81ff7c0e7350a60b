// Free-text tags: existing tags are suggested only once something is typed, and the ones not
// chosen yet show below as badges that add themselves when clicked.
import { Badge, Group, TagsInput, UnstyledButton } from '@mantine/core';
import { useState } from 'react';

export interface TagInputProps {
  label: string;
  value: string[];
  onChange(tags: string[]): void;
  availableTags?: string[];
  placeholder?: string;
}

export function TagInput({
  label,
  value,
  onChange,
  availableTags = [],
  placeholder,
}: TagInputProps) {
  const [search, setSearch] = useState('');
  const needle = search.trim().toLowerCase();
  const suggestions = needle
    ? availableTags.filter((tag) => tag.toLowerCase().includes(needle) && !value.includes(tag))
    : [];
  const unchosen = availableTags.filter((tag) => !value.includes(tag));
  return (
    <div>
      <TagsInput
        label={label}
        value={value}
        onChange={onChange}
        data={suggestions}
        searchValue={search}
        onSearchChange={setSearch}
        placeholder={placeholder}
        clearable
      />
      {unchosen.length > 0 && (
        <Group gap={4} mt={6}>
          {unchosen.slice(0, 20).map((tag) => (
            <UnstyledButton
              key={tag}
              aria-label={`Add tag ${tag}`}
              onClick={() => onChange([...value, tag])}
            >
              <Badge variant="outline" size="sm" style={{ cursor: 'pointer' }}>
                {tag}
              </Badge>
            </UnstyledButton>
          ))}
        </Group>
      )}
    </div>
  );
}
