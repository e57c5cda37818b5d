// Placeholder host; replaced by the full synthesis executable.
int main() { return 0; }
