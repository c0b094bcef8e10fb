// The entry of brelt.
int main() { return 0; }
