// Placeholder for a library with no sources yet.
