// Process entry of the configurator host.
int main() { return 0; }
