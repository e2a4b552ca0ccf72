@ Import stub for WidgetOpen: calls through the address slot the loader fills.
@ The symbol table carries the description: the marker, the imported
@ name, then the DLL name with the ordinal in hexadecimal at its end.
	.syntax	unified
	.arm
	.text
	.globl	"theImportedSymbol"
	.globl	"WidgetOpen"
	.globl	"#<DLL>widgets.dll:1"
	.type	"WidgetOpen", %function
"theImportedSymbol":
"WidgetOpen":
	ldr	ip, 1f
	ldr	pc, [ip]
1:	.word	"#<DLL>widgets.dll:1"
	.size	"WidgetOpen", . - "WidgetOpen"

	.data
	.align	2
"#<DLL>widgets.dll:1":
	.word	0
