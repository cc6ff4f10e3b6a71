// The program the Windows code-signature tests sign: any small Windows program will do.
int main() { return 0; }
